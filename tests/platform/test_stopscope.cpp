// Stop reaches a computation also while it waits for the first touch of a
// large array's fresh memory: inside its scope, with its request made, the
// allocation ends with ComputationStopped.
#include <gtest/gtest.h>

#include <memory>

#include "numlib/arrays.h"
#include "platform/eventloop.h"

using namespace stelk;

TEST(StopScope, ALargeAllocationEndsAtTheScopesStop) {
    const std::size_t big = 2101;  // 35 MB: fresh memory of its own
    auto request = std::make_shared<StopRequest>();
    {
        const StopScope scope(request);
        EXPECT_NO_THROW(TarrayDD(big, big));
        request->request();
        EXPECT_THROW(TarrayDD(big, big), ComputationStopped);
        // A nested scope whose request is not made answers while it lasts;
        // once it ends the outer one is looked at again.
        {
            const StopScope inner(std::make_shared<StopRequest>());
            EXPECT_NO_THROW(TarrayDD(big, big));
        }
        EXPECT_THROW(TarrayDD(big, big), ComputationStopped);
    }
    // Outside every scope nobody listens.
    EXPECT_NO_THROW(TarrayDD(big, big));
}
