#include "graph/grpaintbox.h"

#include <QApplication>
#include <QClipboard>
#include <QMetaObject>
#include <QPainter>
#include <QResizeEvent>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "graph/grprefwindow.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "platform/eventloop.h"
#include "platform/windowkeys.h"
#include "platform/workprogress.h"

namespace stelk {

namespace {

printlayouthook& printslot() {
    static printlayouthook h;
    return h;
}
}  // namespace

printlayouthook setprintlayouthook(printlayouthook hook) {
    printlayouthook old = std::move(printslot());
    printslot() = std::move(hook);
    return old;
}

QImage makegraphbitmap(int width, int height) {
    QImage img(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    img.fill(Qt::white);
    return img;
}

// One render of a box's graph on a thread of Qt's global pool (whose
// threads the raster engine fills on without handing fills over, see
// drawgraph). The box waits for `done` before it touches the graph again.
struct grpaintbox::Tjob {
    grcontext* g;
    grpaintbox* box;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    // Set by the worker before done.
    bool stopped = false;
    std::exception_ptr failure;

    void run() {
        try {
            const grrenderstop hear(stop);
            if (!stop.load()) drawgraph(*g);
        } catch (const ComputationStopped&) {
        } catch (...) {
            failure = std::current_exception();
        }
        // A picture finished after it was given up shows a plot or a size
        // that is gone.
        stopped = stop.load();
        // Posted while the box still lives: its destructor waits for done,
        // and the call dies with the box when it goes first. Done is set
        // under the same lock: a hand-over that runs at once still finds
        // the job done (it waits for the lock), never taking in nothing.
        {
            const std::lock_guard<std::mutex> hold(lock);
            grpaintbox* b = box;
            QMetaObject::invokeMethod(
                b, [b] {
                    if (b->job_ && b->job_->isdone()) b->takein();
                },
                Qt::QueuedConnection);
            done = true;
        }
        ended.notify_all();
    }
    bool isdone() {
        const std::lock_guard<std::mutex> hold(lock);
        return done;
    }
    void wait() {
        std::unique_lock<std::mutex> hold(lock);
        ended.wait(hold, [this] { return done; });
    }
    // Waits at most `slice`; tells whether the worker has ended.
    bool waitfor(std::chrono::milliseconds slice) {
        std::unique_lock<std::mutex> hold(lock);
        return ended.wait_for(hold, slice, [this] { return done; });
    }
};

grpaintbox::grpaintbox(QSize startsize, QWidget* parent)
    : QWidget(parent), bitmap_(makegraphbitmap(startsize.width(), startsize.height())) {
    setObjectName(QStringLiteral("PaintBox1"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(1, 1);
}

grpaintbox::~grpaintbox() {
    giveup(false);
    freegraph(grc_);
    grc_ = nullptr;
}

QImage& grpaintbox::bitmap() {
    finishpicture();
    return bitmap_;
}

grcontextP grpaintbox::grc() const {
    // Waiting for the picture changes nothing a caller can tell from the
    // box but when it is drawn.
    const_cast<grpaintbox*>(this)->finishpicture();
    return grc_;
}

grcontext& grpaintbox::beginplot(Tprocedure replot, bool* fresh) {
    giveup(false);
    plotting_ = true;
    const bool made = grc_ == nullptr;
    if (made) {
        grc_ = creategraph(&bitmap_, this, window());
        grc_->plotcallback = std::move(replot);
    } else {
        cleargraph(*grc_);
    }
    if (fresh) *fresh = made;
    return *grc_;
}

void grpaintbox::endplot() { redraw(); }

void grpaintbox::clearplot() {
    if (!grc_) return;
    giveup(false);
    cleargraph(*grc_);
    redraw();
}

void grpaintbox::redraw() {
    giveup(true);
    plotting_ = false;
    render(true, true);
}

void grpaintbox::rerender() {
    giveup(true);
    plotting_ = false;
    render(false, true);
}

void grpaintbox::restyle() {
    rerender();
    emit restyled();
}

void grpaintbox::renderat(QSize size) {
    giveup(true);
    plotting_ = false;
    size = size.expandedTo(QSize(1, 1));
    if (!grc_ || exportrenders(*grc_) || drawnow_ || !drawnlater(*grc_)) {
        bitmap_ = makegraphbitmap(size.width(), size.height());
        if (grc_) setscale(*grc_);
        render(false, true);
        return;
    }
    // The picture on view stays there until the worker's is finished. The
    // new bitmap is left uncleared: the render clears it first, on the
    // worker, where a canvas of millions of pixels costs the interface
    // thread nothing.
    shown_ = bitmap_;
    bitmap_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    setscale(*grc_);
    startjob();
    update();
}

bool grpaintbox::drawnlater(const grcontext& g) {
    // Every category name is measured at each render (the margins, the
    // names thinned along the axis), and a matrix's picture is made from
    // all its cells: a matrix plot of 200,000 rows is one object, but it
    // draws as long as a scatter of as many points.
    std::size_t weight = g.grobjects.size() + static_cast<std::size_t>(g.xlabelstringlist.size()) +
                         static_cast<std::size_t>(g.ylabelstringlist.size());
    for (std::size_t i = 0; i < g.grobjects.size() && weight < backgroundfrom; ++i) {
        const grobject& o = g.grobjects[i];
        weight += o.pointcount();
        if (o.otyp == otype::Matrix && o.matrix) weight += o.matrix->rows() * o.matrix->cols();
    }
    return weight >= backgroundfrom;
}

void grpaintbox::render(bool fit, bool repaint) {
    if (!grc_ || exportrenders(*grc_)) {
        if (repaint) update();
        return;
    }
    const bool later = !drawnow_ && !plotting_ && drawnlater(*grc_);
    // The picture on view stays there until the worker's is finished.
    if (later) shown_ = bitmap_;
    if (fit) fitbitmap();
    if (!later) {
        drawgraph(*grc_);
        if (repaint) update();
        return;
    }
    startjob();
    if (repaint) update();
}

void grpaintbox::startjob() {
    rendersize_ = bitmap_.size();
    job_ = std::make_shared<Tjob>();
    job_->g = grc_;
    job_->box = this;
    renderonglobalpool([job = job_] { job->run(); }, true);
}

void grpaintbox::takein() {
    const std::shared_ptr<Tjob> job = std::move(job_);
    job_.reset();
    if (job->stopped || job->failure) {
        // The bitmap holds part of a picture: the last finished one is
        // shown again, and the scale follows its size.
        const bool resized = shown_.size() != bitmap_.size();
        bitmap_ = shown_;
        if (resized) setscale(*grc_);
    }
    shown_ = QImage();
    update();
    // The picture given up for the box's new size is drawn again, at the
    // size the box has now (which may be the old one again).
    if (restart_) {
        restart_ = false;
        if (!job->failure) render(true, true);
    }
    if (job->failure) {
        after_.clear();
        std::rethrow_exception(job->failure);
    }
    if (!job_) runafter();
}

void grpaintbox::giveup(bool withafter) {
    if (!withafter) after_.clear();
    if (!job_) return;
    restart_ = false;
    job_->stop.store(true);
    job_->wait();
    job_->failure = nullptr;
    job_->stopped = true;
    std::vector<std::function<void()>> kept = std::move(after_);
    after_.clear();
    takein();
    after_ = std::move(kept);
}

void grpaintbox::finishpicture() {
    if (!job_) return;
    const bool was = drawnow_;
    drawnow_ = true;
    struct back {
        grpaintbox* box;
        bool was;
        ~back() { box->drawnow_ = was; }
    } restore{this, was};
    while (job_) {
        if (progresslistened()) {
            // A print waits under a progress window: it hears of the wait
            // every few hundredths of a second, so that it shows itself
            // and offers Stop, which gives the picture up.
            try {
                do reportprogress(0);
                while (!job_->waitfor(std::chrono::milliseconds(20)));
            } catch (const ComputationStopped&) {
                giveup(true);
                throw;
            }
        } else {
            job_->wait();
        }
        takein();
    }
}

void grpaintbox::finishpictures(QWidget* widget) {
    if (!widget) return;
    QList<grpaintbox*> boxes = widget->findChildren<grpaintbox*>();
    if (auto* self = qobject_cast<grpaintbox*>(widget)) boxes.append(self);
    for (grpaintbox* b : boxes) {
        b->finishpicture();
        if (b->misfitted() && !exportrenders(*b->grc_)) {
            b->drawnow_ = true;
            struct back {
                grpaintbox* box;
                ~back() { box->drawnow_ = false; }
            } restore{b};
            b->render(true, true);
        }
    }
}

void grpaintbox::afterpicture(std::function<void()> then) {
    if (!then) return;
    if (!job_) {
        then();
        return;
    }
    after_.push_back(std::move(then));
}

void grpaintbox::runafter() {
    while (!after_.empty() && !job_) {
        std::function<void()> then = std::move(after_.front());
        after_.erase(after_.begin());
        then();
    }
}

bool grpaintbox::misfitted() const {
    return grc_ && isVisible() && width() > 0 && height() > 0 && (job_ ? rendersize_ : bitmap_.size()) != size();
}

bool grpaintbox::fitbitmap() {
    // A graph made after the box took its size on screen never saw a
    // resize: the bitmap, still at the start size, would fill only part of
    // the box.
    if (!misfitted()) return false;
    bitmap_ = makegraphbitmap(width(), height());
    setscale(*grc_);
    return true;
}

void grpaintbox::copytoclipboard() const {
    const_cast<grpaintbox*>(this)->finishpicture();
    QApplication::clipboard()->setImage(bitmap_);
}

void grpaintbox::print(QWidget* layout) const {
    if (const auto& hook = printslot()) hook(layout);
}

void grpaintbox::showsettings() {
    finishpicture();
    if (!grc_ || !grc_->prefForm) return;
    grc_->prefForm->init();
    // Asked for again while open, the settings come to the front with the
    // keyboard, not stay behind the graph.
    showinfront(grc_->prefForm);
}

void grpaintbox::releasegraph() {
    giveup(false);
    plotting_ = false;
    freegraph(grc_);
    grc_ = nullptr;
}

void grpaintbox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Before its first plot (or once its graph is released) the box is the
    // blank page its graph will fill, whatever size its place gives it.
    if (!grc_ && !job_) {
        p.fillRect(rect(), Qt::white);
        return;
    }
    p.fillRect(rect(), palette().window());
    if (job_) {
        // A picture at the size the box had is under way: it is given up
        // for one at the size the box has now.
        if (misfitted()) {
            job_->stop.store(true);
            restart_ = true;
        }
        p.drawImage(QPoint(0, 0), shown_);
        return;
    }
    // An export drawing the graph lets the events run: the graph is its.
    if (grc_ && !exportrenders(*grc_) && misfitted()) {
        render(true, false);
        // What waited for a picture finished at once runs after the paint.
        if (!job_ && !after_.empty())
            QMetaObject::invokeMethod(this, [this] { if (!job_) runafter(); }, Qt::QueuedConnection);
    }
    p.drawImage(QPoint(0, 0), job_ ? shown_ : bitmap_);
}

void grpaintbox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize s = event->size();
    if (!grc_ || s.width() <= 0 || s.height() <= 0) return;
    // A window being shown or laid out resizes its box several times
    // before it paints. A graph of many thousands of objects takes long to
    // draw: it is drawn once, at the size the next paint finds (paintEvent
    // fits the bitmap), and shows its last picture meanwhile. So does a
    // graph whose picture is under way, or that an export draws.
    if (job_ || exportrenders(*grc_) || drawnlater(*grc_)) {
        update();
        return;
    }
    bitmap_ = makegraphbitmap(s.width(), s.height());
    setscale(*grc_);
    drawgraph(*grc_);
    update();
}

}  // namespace stelk
