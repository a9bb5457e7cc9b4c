// Root finding by bisection in the form of Press et al., Numerical Recipes,
// section 9.1 (rtbis): the bracket's end where the function is negative is
// kept as the answer and moved towards the root by halving steps.
#pragma once

#include <functional>

namespace stelk {

// The root of f on (x1, x2). When f(x1) and f(x2) do not have opposite signs
// (their product is 0 or more) the result is 0. Otherwise, from the end
// where f is negative, the step (the other end minus that end) is halved
// repeatedly and the end moves to the midpoint whenever f is negative or 0
// there; the search stops when the step is below xacc in size, when f is
// exactly 0 at the midpoint (the root found), or after 100 halvings. The
// result is that end, so it never lies on the positive side of the root.
double rtbis(const std::function<double(double)>& f, double x1, double x2, double xacc);

}  // namespace stelk
