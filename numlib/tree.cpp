#include "numlib/tree.h"

#include <utility>

namespace stelk {

treeT::~treeT() { freenode(root); }

nodeP newtreenode(int taxon, int nchar) {
    const std::size_t slots = static_cast<std::size_t>(nchar < 0 ? 0 : nchar) + 1;
    auto* n = new nodeT;
    n->taxon = taxon;
    n->states = std::make_shared<TarrayWord>(slots);
    n->lostate = std::make_shared<TarrayByte>(slots);
    n->histate = std::make_shared<TarrayByte>(slots);
    n->misschar = std::make_shared<TarrayBool>(slots, false);
    return n;
}

namespace {

nodeP copyOne(const nodeT* s) {
    auto* n = new nodeT;
    n->states = s->states;
    n->misschar = s->misschar;
    n->lostate = s->lostate;
    n->histate = s->histate;
    n->taxa = s->taxa;
    n->taxon = s->taxon;
    n->evaluated = s->evaluated;
    n->isroot = s->isroot;
    n->deltasteps = s->deltasteps;
    n->branchlength = s->branchlength;
    n->contchar = s->contchar;
    n->leafname = s->leafname;
    return n;
}

}  // namespace

nodeP copynode(const nodeT* node) {
    if (!node) return nullptr;
    nodeP top = copyOne(node);
    // Explicit stack of (source, copy) pairs: deep trees cannot overflow the
    // call stack.
    std::vector<std::pair<const nodeT*, nodeP>> todo{{node, top}};
    while (!todo.empty()) {
        auto [src, dst] = todo.back();
        todo.pop_back();
        if (!src->left) continue;
        dst->left = copyOne(src->left);
        dst->left->parent = dst;
        if (src->right) {
            dst->right = copyOne(src->right);
            dst->right->parent = dst;
            todo.push_back({src->right, dst->right});
        }
        todo.push_back({src->left, dst->left});
    }
    return top;
}

void copytree(const treeT* tree, treeP& newtree) {
    newtree = std::make_shared<treeT>();
    if (!tree) return;
    newtree->length = tree->length;
    newtree->root = copynode(tree->root);
}

void freenode(nodeP node) {
    std::vector<nodeP> todo;
    if (node) todo.push_back(node);
    while (!todo.empty()) {
        nodeP n = todo.back();
        todo.pop_back();
        if (n->left) todo.push_back(n->left);
        if (n->right) todo.push_back(n->right);
        delete n;
    }
}

void freetree(treeP& tree) {
    // The nodes go with the last holder of the tree (a window may still show
    // a tree that the collection has dropped).
    tree.reset();
}

void freetreelist(std::vector<treeP>* list) {
    if (!list) return;
    for (treeP& t : *list) freetree(t);
    list->clear();
}

std::vector<nodeP> preorder(nodeT* node) {
    std::vector<nodeP> out, todo;
    if (node) todo.push_back(node);
    while (!todo.empty()) {
        nodeP n = todo.back();
        todo.pop_back();
        out.push_back(n);
        if (n->right) todo.push_back(n->right);
        if (n->left) todo.push_back(n->left);
    }
    return out;
}

int countleaves(const nodeT* node) {
    int n = 0;
    for (const nodeT* v : preorder(const_cast<nodeT*>(node))) n += !v->left && !v->right;
    return n;
}

void settaxasets(nodeT* node) {
    const std::vector<nodeP> order = preorder(node);
    // Children come after their parent in pre-order, so the reverse visits
    // every node after both its children.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        nodeP n = *it;
        n->taxa.reset();
        if (!n->left && !n->right) {
            if (n->taxon >= 0 && n->taxon < static_cast<int>(n->taxa.size())) n->taxa.set(static_cast<std::size_t>(n->taxon));
            continue;
        }
        if (n->left) n->taxa |= n->left->taxa;
        if (n->right) n->taxa |= n->right->taxa;
    }
}

}  // namespace stelk
