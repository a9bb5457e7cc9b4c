// Integration by the open extended midpoint rule, refined by tripling the
// points at each stage: stage 1 takes the centre of [a, b]; stage n (n >= 2)
// adds 2 * 3^(n - 2) points, so that after s stages f has been evaluated
// 3^(s - 1) times. There is no convergence test: the caller fixes the
// number of stages. The rule never evaluates f at a or b, so integrands
// with a singular end point are fine. Reference: Press et al., Numerical
// Recipes, 2nd ed., section 4.4 (midpnt).
#pragma once

#include <functional>

namespace stelk {

double midpointrule(const std::function<double(double)>& f, double a, double b, int stages);

}  // namespace stelk
