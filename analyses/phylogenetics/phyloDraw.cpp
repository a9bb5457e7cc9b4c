#include "analyses/phylogenetics/phyloDraw.h"

#include "graph/grlines.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"

namespace stelk {

namespace {

bool isrightchild(const nodeT* n) { return n->parent && n->parent->right == n; }

// A node's two numbers stand on either side of it, so that they never run
// together whatever their widths: the one on the left ends there, the one
// on the right starts there.
enum class side { left, right };

void label(Tphylodraw& d, side s, double x, double y, TColor colour, const QString& text) {
    if (s == side::left)
        addtxtright(*d.g, x, y, 2, colour, text, true);
    else
        addtxt(*d.g, x, y, 2, colour, text, true);
}

void lengthlabel(Tphylodraw& d, side s, double x, double y, double length) {
    label(d, s, x, y, phylolinecolour, d.lengthtext(length));
}

void supportlabel(Tphylodraw& d, side s, const nodeT* node, double x, double y) {
    if (d.support) label(d, s, x, y, colBlack, d.support(node));
}

}  // namespace

void set_node_xy(nodeT* node, int& clevel) {
    if (!node->left) {
        node->x = clevel++;
        node->y = 0;
        return;
    }
    set_node_xy(node->left, clevel);
    set_node_xy(node->right, clevel);
    const double xl = node->left->x, yl = node->left->y, xr = node->right->x, yr = node->right->y;
    node->x = ((xl + yl) + (xr - yr)) / 2;
    node->y = ((xl + yl) - (xr - yr)) / 2;
}

void plotree(Tphylodraw& d, nodeT* node, const nodeT* root) {
    // A right child's branch comes in from the left: its length stands on
    // that side, its support on the other; a left child's the other way.
    const bool right = isrightchild(node);
    if (node != root && d.branchlengths) {
        if (right)
            lengthlabel(d, side::left, node->x - 0.1, node->y - 0.1, node->branchlength);
        else
            lengthlabel(d, side::right, node->x + 0.3, node->y - 0.1, node->branchlength);
    }
    if (!node->left) return;
    for (const nodeT* c : {node->left, node->right})
        addline(*d.g, node->x, node->y, c->x, c->y, 1, phylolinecolour, dashstyle::Solid, -1);
    if (node != root) {
        if (right)
            supportlabel(d, side::right, node, node->x + 0.1, node->y);
        else
            supportlabel(d, side::left, node, node->x - 0.1, node->y);
    }
    plotree(d, node->left, root);
    plotree(d, node->right, root);
}

void plot_phylo(Tphylodraw& d, nodeT* node, const nodeT* root, double ypos) {
    node->y = ypos;
    if (node->left) plot_phylo(d, node->left, root, ypos + node->left->branchlength);
    if (!node->right) {
        node->x = d.clevel++;
        if (d.branchlengths && node->branchlength > 0)
            lengthlabel(d, side::right, node->x + 0.2, node->y - node->branchlength / 2, node->branchlength);
        addtxtrot(*d.g, node->x, ypos, 1, 0, d.namecolour(node), d.name(node));
        return;
    }
    plot_phylo(d, node->right, root, ypos + node->right->branchlength);
    const nodeT* l = node->left;
    const nodeT* r = node->right;
    node->x = (l->x + r->x) / 2;
    if (node != root && d.branchlengths)
        lengthlabel(d, side::right, node->x + 0.2, node->y - node->branchlength / 2, node->branchlength);
    grcontext& g = *d.g;
    addline(g, l->x, ypos, r->x, ypos, 1, phylolinecolour, dashstyle::Solid, -1);
    addline(g, l->x, ypos, l->x, ypos + l->branchlength, 1, phylolinecolour, dashstyle::Solid, -1);
    addline(g, r->x, ypos, r->x, ypos + r->branchlength, 1, phylolinecolour, dashstyle::Solid, -1);
    // The support on the branch's left, its length on its right.
    if (node != root) supportlabel(d, side::left, node, node->x - 0.1, node->y - node->branchlength / 2);
}

void plotnames(Tphylodraw& d, const nodeT* node, int M) {
    if (!node->left) {
        addtoplabel(*d.g, d.clevel++, M, 10, d.namecolour(node), d.name(node));
        return;
    }
    plotnames(d, node->left, M);
    plotnames(d, node->right, M);
}

void plotwholetree(Tphylodraw& d, nodeT* root, int M, bool phylo) {
    if (phylo)
        plot_phylo(d, root, root, 0);
    else
        plotree(d, root, root);
    grcontext& g = *d.g;
    autoscale(g, true, false);
    g.xscalestart = 0;
    g.xscaleend = M + 1;
    setscale(g);
    if (!phylo) {
        d.clevel = 1;
        plotnames(d, root, M);
    }
}

}  // namespace stelk
