// The 4096-member set of the stratigraphic windows: membership at the word
// boundaries and at the ends, the set algebra against std::set on random
// sets, and the range error beyond 4095.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "numlib/setofbyte16.h"

using namespace stelk;

namespace {

setofbyte16 setof(const std::set<int>& members) {
    setofbyte16 s;
    for (int m : members) includebigset(s, m);
    return s;
}

std::set<int> membersof(const setofbyte16& s) {
    std::set<int> m;
    foreachmember(s, [&](int k) { m.insert(k); });
    return m;
}

}  // namespace

TEST(SetOfByte16, MembershipAtWordBoundariesAndEnds) {
    for (int k : {1, 63, 64, 255, 256, 4031, 4095}) {
        setofbyte16 s;
        EXPECT_FALSE(inbigset(k, s));
        includebigset(s, k);
        EXPECT_TRUE(inbigset(k, s)) << k;
        EXPECT_FALSE(inbigset(k - 1, s)) << k;
        EXPECT_EQ(bigsetcount(s), 1);
        EXPECT_EQ(membersof(s), std::set<int>{k});
        subtractfrom(s, k);
        EXPECT_TRUE(empty(s));
    }
    setofbyte16 s;
    EXPECT_THROW(includebigset(s, 4096), TarrayBoundsError);
    EXPECT_THROW(inbigset(4096, s), TarrayBoundsError);
    EXPECT_THROW(subtractfrom(s, -1), TarrayBoundsError);
    // Members 1..n, member 0 left out as the sets never use it.
    s = setof({0, 5, 64, 65, 300});
    EXPECT_EQ(bigsetcountupto(s, 64), 2);
    EXPECT_EQ(bigsetcountupto(s, 65), 3);
    EXPECT_EQ(bigsetcountupto(s, 4095), 4);
    EXPECT_EQ(bigsetcountupto(s, 0), 0);
}

TEST(SetOfByte16, AlgebraAgainstStdSet) {
    std::mt19937 rng(16);
    for (int round = 0; round < 200; ++round) {
        std::set<int> a, b;
        // Small universes make subsets and equal sets common.
        const int top = round % 2 ? 8 : 4095;
        const int na = std::uniform_int_distribution<int>(0, 6)(rng), nb = std::uniform_int_distribution<int>(0, 6)(rng);
        for (int k = 0; k < na; ++k) a.insert(std::uniform_int_distribution<int>(1, top)(rng));
        for (int k = 0; k < nb; ++k) b.insert(std::uniform_int_distribution<int>(1, top)(rng));
        const setofbyte16 sa = setof(a), sb = setof(b);
        std::set<int> uni = a, inter, diff;
        uni.insert(b.begin(), b.end());
        for (int x : a) (b.count(x) ? inter : diff).insert(x);
        const bool subset = diff.empty();
        EXPECT_EQ(setsetin(sa, sb), subset);
        EXPECT_EQ(emptydiff(sa, sb), subset);
        EXPECT_EQ(equalset(sa, sb), a == b);
        EXPECT_EQ(empty(sa), a.empty());
        setofbyte16 t;
        addsets(t, sa, sb);
        EXPECT_EQ(membersof(t), uni);
        t = sa;
        addtoset(t, sb);
        EXPECT_EQ(membersof(t), uni);
        subtractsets(t, sa, sb);
        EXPECT_EQ(membersof(t), diff);
        t = sa;
        intersect(t, t, sb);
        EXPECT_EQ(membersof(t), inter);
        EXPECT_EQ(bigsetcommon(sa, sb), static_cast<int>(inter.size()));
        clearbigset(t);
        EXPECT_TRUE(empty(t));
    }
    // Equal sets lie in each other both ways.
    const setofbyte16 x = setof({3, 700, 4095});
    EXPECT_TRUE(setsetin(x, x));
    EXPECT_TRUE(setsetin(setofbyte16{}, x));
    EXPECT_FALSE(setsetin(x, setofbyte16{}));
}
