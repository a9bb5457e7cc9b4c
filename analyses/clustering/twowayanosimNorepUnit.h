// Two-way crossed analysis of similarities without replication (one row for
// every combination of levels). For factor A each level of B is a block
// holding one row per A level; the statistic is the mean Spearman
// correlation between the blocks' ranked distance matrices, tested by
// permuting the A levels independently within each block. Factor B with
// the roles exchanged. Computes on execute and Recompute.
#pragma once

#include "analyses/clustering/twowayanosimUnit.h"

namespace stelk {

using AnosimNorepResult = TwowayAnosimResult;

// Both tests; throws StelkError("") after a distance routine's own message.
AnosimNorepResult twowayanosimnorep(const TwoFactorInput& in, const PercentProgress& progress = {});
QString twowaynorepreport(const AnosimNorepResult& r, const TwoFactorInput& in, const NumFormat& fmt);

class TtwowayanosimNorepForm : public TtwofactorForm {
    Q_OBJECT
public:
    explicit TtwowayanosimNorepForm(QWidget* owner);
    ~TtwowayanosimNorepForm() override;

    void execute();

protected:
    QString testreport(const TwoFactorInput& in, const BusyProgress& progress) override;
};

}  // namespace stelk
