#include <gtest/gtest.h>

#include <vector>

#include "numlib/rtlstream.h"
#include "numlib/tree.h"

using namespace stelk;

TEST(RtlStream, CongruentialDraws) {
    // Python: s = (s * 134775813 + 1) & 0xFFFFFFFF; (s * n) >> 32, from s = 7.
    TrtlStream r(7);
    std::vector<int> draws;
    for (int i = 0; i < 9; ++i) draws.push_back(r.next(9));
    EXPECT_EQ(draws, (std::vector<int>{1, 7, 2, 6, 0, 1, 1, 5, 6}));
    // From seed 0 the first seed is 1: (1 * n) >> 32 = 0. A range of 0
    // still steps the seed.
    TrtlStream z(0);
    EXPECT_EQ(z.next(1000), 0);
    EXPECT_EQ(z.seed(), 1u);
    EXPECT_EQ(z.next(0), 0);
    EXPECT_EQ(z.seed(), 134775814u);
}

TEST(TreeRecords, LeavesGroupsAndPreorder) {
    // ((1,2),(3,600)): a taxon beyond 511 belongs to no group.
    nodeP r = newtreenode(0, 0), a = newtreenode(0, 0), b = newtreenode(0, 0);
    nodeP l1 = newtreenode(1, 0), l2 = newtreenode(2, 0), l3 = newtreenode(3, 0), l4 = newtreenode(600, 0);
    r->left = a;
    r->right = b;
    a->left = l1;
    a->right = l2;
    b->left = l3;
    b->right = l4;
    a->parent = b->parent = r;
    l1->parent = l2->parent = a;
    l3->parent = l4->parent = b;
    EXPECT_EQ(countleaves(r), 4);
    EXPECT_EQ(countleaves(b), 2);
    EXPECT_EQ(countleaves(nullptr), 0);
    EXPECT_EQ(preorder(r), (std::vector<nodeP>{r, a, l1, l2, b, l3, l4}));
    settaxasets(r);
    EXPECT_EQ(a->taxa, setofbyte2().set(1).set(2));
    EXPECT_EQ(b->taxa, setofbyte2().set(3));
    EXPECT_EQ(r->taxa, setofbyte2().set(1).set(2).set(3));
    freenode(r);
}
