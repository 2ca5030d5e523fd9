// Running copies of the program under Wine, each copy played by a thread of its own (a
// mutex belongs to a thread): whichever ends first, the other still counts, and a copy that
// ends without leaving (killed) no longer does. Prints one line per check; the exit status
// is the number that failed.

#include <cstdio>

#include <windows.h>

#include "platform/win/copies.h"

#include "check.h"

namespace {

// A copy on a thread of its own: joins, tells what it sees when asked, leaves or just ends.
struct Copy {
    enum class Do { Nothing, Look, Leave, End };
    copies::Marker marker;
    HANDLE thread = nullptr;
    HANDLE asked = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    Do what = Do::Nothing;
    bool others = false;

    static DWORD WINAPI run(void* self) {
        auto& copy = *static_cast<Copy*>(self);
        {
            const copies::Lock lock;
            copy.marker.join();
        }
        SetEvent(copy.done);
        for (;;) {
            WaitForSingleObject(copy.asked, INFINITE);
            const copies::Lock lock;
            switch (copy.what) {
            case Do::Look:
                copy.others = copies::othersRunning(&copy.marker);
                break;
            case Do::Leave:
                copy.others = copies::othersRunning(&copy.marker);
                copy.marker.leave();
                break;
            case Do::End:
                // Ends holding its mark, as a killed copy would. The lock goes with it.
                SetEvent(copy.done);
                ExitThread(0);
            case Do::Nothing:
                break;
            }
            SetEvent(copy.done);
        }
    }

    Copy() {
        thread = CreateThread(nullptr, 0, run, this, 0, nullptr);
        WaitForSingleObject(done, INFINITE);
    }
    // Whether this copy sees others running, just before it does `then`.
    bool ask(Do then) {
        what = then;
        SetEvent(asked);
        WaitForSingleObject(done, INFINITE);
        if (then == Do::End)
            WaitForSingleObject(thread, INFINITE);
        return others;
    }
};

bool othersSeenFromOutside() {
    const copies::Lock lock;
    return copies::othersRunning();
}

} // namespace

int main() {
    check(!othersSeenFromOutside(), "no copy runs at first");
    {
        Copy a, b;
        check(a.marker.slot() != b.marker.slot(), "two copies hold two marks");
        check(a.ask(Copy::Do::Look) && b.ask(Copy::Do::Look), "each sees the other");
        check(a.ask(Copy::Do::Leave), "the first to leave is not the last");
        check(!b.ask(Copy::Do::Look), "the other is the last once it has left");
        check(othersSeenFromOutside(), "the last still runs");
        check(!b.ask(Copy::Do::Leave), "the last to leave is the last");
        check(!othersSeenFromOutside(), "no copy runs after both left");
    }
    {
        Copy a, b;
        check(b.ask(Copy::Do::Leave), "the later copy ending first is not the last");
        check(!a.ask(Copy::Do::Leave), "the earlier copy ending then is the last");
    }
    {
        Copy a, b;
        b.ask(Copy::Do::End);
        check(!a.ask(Copy::Do::Look), "a copy killed holding its mark no longer counts");
        check(othersSeenFromOutside(), "the living copy counts from outside");
        Copy c;
        check(c.marker.slot() >= 0 && c.ask(Copy::Do::Look), "a new copy joins beside it");
        c.ask(Copy::Do::Leave);
        a.ask(Copy::Do::End);
        check(!othersSeenFromOutside(), "the watcher of the last killed copy sees none");
    }
    return failures;
}
