// What the analyses of one complete table of rows by columns (two-way
// analysis of variance without replication, intraclass correlation) share:
// their intake and their one report.
#pragma once

#include "app/selection.h"

class QVBoxLayout;

namespace stelk {

class TreportView;

// The selection as a block of at least 2 rows and 2 columns without missing
// values; null after getarray's or the magnitude check's message, or after
// refusing the block (released).
TmyarrayP takecompletetable();
// The window's report view (anova_HTMLText) at the end of content, saying
// "Computing ..." until the report is set.
TreportView* addcomputingreport(QVBoxLayout* content);

}  // namespace stelk
