#include "analyses/phylogenetics/phyloDraw.h"

#include "graph/grlines.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"

namespace stelk {

namespace {

// A branch's numbers are labels tied to a point of the branch: the graph's
// label placement puts each just beside the branch, on whichever side
// leaves it clear of the branches, the names and the other numbers, so
// that a number is never crossed by a branch nor runs into another.
void lengthlabel(Tphylodraw& d, double x, double y, double length) {
    addtxt(*d.g, x, y, 2, phylolinecolour, d.lengthtext(length), true);
}

void supportlabel(Tphylodraw& d, const nodeT* node, double x, double y) {
    if (d.support) addtxt(*d.g, x, y, 2, colBlack, d.support(node), true);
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
    // The length stands beside the middle of the branch up to the node,
    // the support beside the node itself.
    if (node != root && d.branchlengths && node->parent)
        lengthlabel(d, (node->x + node->parent->x) / 2, (node->y + node->parent->y) / 2, node->branchlength);
    if (!node->left) return;
    for (const nodeT* c : {node->left, node->right})
        addline(*d.g, node->x, node->y, c->x, c->y, 1, phylolinecolour, dashstyle::Solid, -1);
    if (node != root) supportlabel(d, node, node->x, node->y);
    plotree(d, node->left, root);
    plotree(d, node->right, root);
}

void plot_phylo(Tphylodraw& d, nodeT* node, const nodeT* root, double ypos) {
    node->y = ypos;
    if (node->left) plot_phylo(d, node->left, root, ypos + node->left->branchlength);
    if (!node->right) {
        node->x = d.clevel++;
        if (d.branchlengths && node->branchlength > 0)
            lengthlabel(d, node->x, node->y - node->branchlength / 2, node->branchlength);
        addtxtrot(*d.g, node->x, ypos, 1, 0, d.namecolour(node), d.name(node));
        return;
    }
    plot_phylo(d, node->right, root, ypos + node->right->branchlength);
    const nodeT* l = node->left;
    const nodeT* r = node->right;
    node->x = (l->x + r->x) / 2;
    if (node != root && d.branchlengths)
        lengthlabel(d, node->x, node->y - node->branchlength / 2, node->branchlength);
    grcontext& g = *d.g;
    addline(g, l->x, ypos, r->x, ypos, 1, phylolinecolour, dashstyle::Solid, -1);
    addline(g, l->x, ypos, l->x, ypos + l->branchlength, 1, phylolinecolour, dashstyle::Solid, -1);
    addline(g, r->x, ypos, r->x, ypos + r->branchlength, 1, phylolinecolour, dashstyle::Solid, -1);
    if (node != root) supportlabel(d, node, node->x, node->y - node->branchlength / 2);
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
    grcontext& g = *d.g;
    // The phylogram's tips stand at many heights: each name runs straight
    // up from its tip, in its own column, which no other branch enters,
    // so that it never lies on a branch or another name. The cladogram's
    // names above the plot stay turned as the tree graphs have them.
    g.vertfontrotation = phylo ? 90 : 45;
    // Numbers are placed beside their branches by the label placement.
    g.fixedlabels = false;
    if (phylo)
        plot_phylo(d, root, root, 0);
    else
        plotree(d, root, root);
    autoscale(g, true, false);
    // The cladogram's names stand in M slots across the plot, one whole
    // slot from either edge; the phylogram's stand at their tips, which
    // need only half a slot of room beside them, so that the tree fills
    // the width.
    g.xscalestart = phylo ? 0.5 : 0;
    g.xscaleend = phylo ? M + 0.5 : M + 1;
    setscale(g);
    if (!phylo) {
        d.clevel = 1;
        plotnames(d, root, M);
    }
}

}  // namespace stelk
