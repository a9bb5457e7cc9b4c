#include <gtest/gtest.h>

#include "numlib/tree.h"

using namespace stelk;

namespace {

// ((1,2),3) with branch lengths, x, y and sum set on every node.
treeP smallTree(int nchar) {
    auto t = std::make_shared<treeT>();
    t->length = 7;
    nodeP r = newtreenode(0, nchar), in = newtreenode(0, nchar);
    nodeP a = newtreenode(1, nchar), b = newtreenode(2, nchar), c = newtreenode(3, nchar);
    r->left = in;
    r->right = c;
    in->left = a;
    in->right = b;
    in->parent = c->parent = r;
    a->parent = b->parent = in;
    r->isroot = true;
    int k = 0;
    for (nodeP n : {r, in, a, b, c}) {
        n->branchlength = ++k;
        n->x = n->y = n->sum = 10.0 * k;
        n->contchar = 0.5 * k;
    }
    a->leafname = "alpha";
    a->taxa.set(1);
    t->root = r;
    return t;
}

}  // namespace

TEST(TreeRecords, NewNodeHasEmptyStateAndRoomForItsCharacters) {
    nodeP n = newtreenode(5, 3);
    EXPECT_EQ(n->taxon, 5);
    EXPECT_EQ(n->left, nullptr);
    EXPECT_EQ(n->parent, nullptr);
    EXPECT_EQ(n->states->length(), 4u);
    EXPECT_EQ(n->lostate->length(), 4u);
    EXPECT_EQ(n->histate->length(), 4u);
    EXPECT_EQ(n->misschar->length(), 4u);
    // (read through the storage: the bool array has no element references)
    for (int k = 1; k <= 3; ++k) EXPECT_FALSE(n->misschar->storage()[k]);
    EXPECT_TRUE(n->taxa.none());
    EXPECT_FALSE(n->evaluated);
    EXPECT_EQ(n->branchlength, 0.0);
    EXPECT_TRUE(n->leafname.empty());
    freenode(n);

    nodeP z = newtreenode(0, 0);
    EXPECT_EQ(z->states->length(), 1u);
    freenode(z);
}

TEST(TreeRecords, CopySharesCharacterArraysButNotScalars) {
    treeP t = smallTree(2);
    treeP c;
    copytree(t.get(), c);
    ASSERT_TRUE(c && c->root);
    EXPECT_EQ(c->length, 7);
    EXPECT_EQ(c->root->parent, nullptr);
    EXPECT_TRUE(c->root->isroot);
    nodeP a = c->root->left->left;
    EXPECT_EQ(a->taxon, 1);
    EXPECT_EQ(a->leafname, "alpha");
    EXPECT_TRUE(a->taxa.test(1));
    EXPECT_EQ(a->branchlength, 3.0);
    EXPECT_EQ(a->parent, c->root->left);
    EXPECT_EQ(c->root->right->parent, c->root);
    // Not copied: drawing positions and summed lengths.
    EXPECT_NE(a->x, t->root->left->left->x);
    EXPECT_NE(a->sum, t->root->left->left->sum);

    (*a->states)[1] = 6;  // shared with the source
    EXPECT_EQ((*t->root->left->left->states)[1], 6u);
    a->branchlength = 99;
    a->contchar = 99;
    EXPECT_EQ(t->root->left->left->branchlength, 3.0);
    EXPECT_EQ(t->root->left->left->contchar, 1.5);

    // The shared arrays outlive the source.
    auto states = a->states;
    t.reset();
    EXPECT_EQ((*states)[1], 6u);
}

TEST(TreeRecords, SingleLeafAndReleasing) {
    auto t = std::make_shared<treeT>();
    t->root = newtreenode(4, 1);
    t->root->leafname = "x";
    t->root->branchlength = 2.5;
    treeP c;
    copytree(t.get(), c);
    EXPECT_EQ(c->root->taxon, 4);
    EXPECT_EQ(c->root->leafname, "x");
    EXPECT_EQ(c->root->branchlength, 2.5);
    EXPECT_EQ(c->root->left, nullptr);

    std::vector<treeP> list{t, c, smallTree(0)};
    freetreelist(&list);
    EXPECT_TRUE(list.empty());
    freetreelist(nullptr);
    freenode(nullptr);
    treeP none;
    freetree(none);

    // A caterpillar of 50000 nodes copies and releases without recursion.
    auto deep = std::make_shared<treeT>();
    deep->root = newtreenode(0, 0);
    nodeP n = deep->root;
    for (int i = 0; i < 50000; ++i) {
        n->left = newtreenode(i, 0);
        n->right = newtreenode(0, 0);
        n->left->parent = n->right->parent = n;
        n = n->right;
    }
    treeP deepCopy;
    copytree(deep.get(), deepCopy);
    EXPECT_EQ(deepCopy->root->right->right->left->taxon, 2);
}
