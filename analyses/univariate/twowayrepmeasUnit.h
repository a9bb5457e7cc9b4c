// Two-way repeated-measures analysis of variance: every subject measured
// once under every combination of two within-subject factors, each effect
// tested against its interaction with the subjects; with the graph of cell
// means of the two-way ANOVA window.
#pragma once

#include "analyses/univariate/twowayanovaUnit.h"

namespace stelk {

struct RepmeasInput {
    TarrayD values;                 // 1..M
    TarrayI acodes, bcodes, scodes;  // 1..M, codes from 1
    int a = 0, b = 0, s = 0;        // levels of A, B and subjects
};

struct RepmeasResult {
    // A, B, A x B (tested) and their error lines A x subjects, B x
    // subjects, A x B x subjects.
    AnovaLine A, B, AB, AS, BS, ABS;
    double sstotal = 0;
    int M = 0;
    TarrayDD meang;  // [1..a][1..b] cell means
    QString report;
};

// The analysis and its report; refusals throw StelkError with the message.
RepmeasResult computetwowayrepmeas(const RepmeasInput& in, const NumFormat& fmt);

class TtwowayrepmeasForm : public TtwowaymeansForm {
    Q_OBJECT
public:
    explicit TtwowayrepmeasForm(QWidget* owner);
    ~TtwowayrepmeasForm() override;

    void execute();
    bool twoanova() override;
};

}  // namespace stelk
