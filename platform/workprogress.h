// Long work that the interface thread does itself on a large sheet (opening
// or saving a file, sorting, a transform and its undo step) reports how far
// it is at its fixed points, and the command that started it shows that.
// The work needs no widget for it: readers, writers and the sheet's own
// steps call reportprogress, which does nothing unless a listener of the
// calling thread (platform/progresswindow.h) listens.
#pragma once

namespace stelk {

// Fraction (0..1) of the work of the innermost part on the calling thread is
// done. Calls from other threads (the work's loops on all cores) and calls
// while nobody listens do nothing. Throws ComputationStopped
// (platform/eventloop.h) once the user asked to stop, except within a part
// that may not stop. Work reports from its first step on and then every few
// hundredths of a second, also where its fraction hardly moves: each report
// is when the listener may show itself and let the user stop.
void reportprogress(double fraction);

// Whether a listener of the calling thread hears reports: a step that shows
// its own progress when run alone (reading the selection) leaves that to
// the command it is part of.
bool progresslistened();

// Receives the reports of the calling thread from its making until it goes;
// listeners nest, the innermost one hearing.
class TProgressListener {
public:
    TProgressListener(const TProgressListener&) = delete;
    TProgressListener& operator=(const TProgressListener&) = delete;

    // Every report, with the percentage of the whole work done (which need
    // not have changed since the last one).
    virtual void progressed(int percent) = 0;
    // The user asked the work to stop.
    virtual bool stopasked() const = 0;

protected:
    TProgressListener();
    virtual ~TProgressListener();

private:
    friend void reportprogress(double fraction);
    friend class TProgressPart;
    TProgressListener* outer_;
    // The innermost part: what its reports stand for.
    double from_ = 0, to_ = 1;
    bool stoppable_ = true;
    int percent_ = 0;
};

// A part of the work: within it, reportprogress(f) stands for from +
// f (to - from) of the enclosing work. A part that may not stop (a change
// being written into a sheet, which must not end halfway) goes on after
// Stop; the work ends at the next report that may stop, if there is one.
class TProgressPart {
public:
    TProgressPart(double from, double to, bool stoppable = true);
    ~TProgressPart();
    TProgressPart(const TProgressPart&) = delete;
    TProgressPart& operator=(const TProgressPart&) = delete;

private:
    // The listener whose part this is, and its part before.
    TProgressListener* listener_;
    double from_ = 0, to_ = 1;
    bool stoppable_ = true;
};

}  // namespace stelk
