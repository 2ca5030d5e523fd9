#!/usr/bin/python3
"""Reads the running program over AT-SPI, as a screen reader or a test robot does.

    reader.py tree BUILD    the window, the counts with their captions, the sixteen lamps
    reader.py run           a whole run pressed through the buttons' actions, heard as events

BUILD is 4x3 or 16x9. Prints what a reader says for each count and lamp; exits 1 with a
reason on the first thing that is wrong, 77 when the AT-SPI bindings are missing.
"""
import sys
import time
import warnings

try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib
except (ImportError, ValueError) as e:
    print(f"SKIP: no AT-SPI bindings for Python ({e})")
    sys.exit(77)

APP = {"4x3": "Лампомер 1(3-4)", "16x9": "Лампомер 1(9-16)"}
PLACES = [
    "верх ромба",
    "правая сторона ромба",
    "низ ромба",
    "левая сторона ромба",
    "нижняя пара, правая",
    "нижняя пара, левая",
    "левая пара, нижняя",
    "левая пара, верхняя",
]
KINDS = {"target": "лампа-цель", "decoy": "лампа-помеха"}
LIT, UNLIT = "горит", "погашена"
PARTNER = [2, 3, 0, 1, 5, 4, 7, 6]
# Lamp i, 4:3 build, in twips: target left, top; decoy left, top (16:9: 1800 further right).
LAMPS = [
    (8040, 3120, 8040, 2040), (9000, 4080, 10080, 4080), (8040, 5040, 8040, 6120),
    (7080, 4080, 6000, 4080), (9000, 9360, 10080, 9360), (7080, 9360, 6000, 9360),
    (2760, 5040, 2760, 6120), (2760, 3120, 2760, 2040),
]
# The counts and the interval: the caption each is read with, and its text at start.
COUNTS = [("ПОГАШЕНО ЛАМП", "0"), ("ВСЕГО ЛАМП", "0"), ("Интервал, сек", "0,8")]


def fail(why):
    print(f"FAIL: {why}", file=sys.stderr)
    sys.exit(1)


def children(obj):
    return [obj.get_child_at_index(i) for i in range(obj.get_child_count())]


def descendants(obj):
    for child in children(obj):
        yield child
        yield from descendants(child)


def find_app(name, timeout=30):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        desktop = Atspi.get_desktop(0)
        for app in children(desktop):
            if app is not None and app.get_name() == name:
                return app
        time.sleep(0.2)
    fail(f"no application {name!r} on the accessibility bus within {timeout} s")


def labelled_by(obj):
    out = []
    for rel in obj.get_relation_set() or []:
        if rel.get_relation_type() == Atspi.RelationType.LABELLED_BY:
            out += [rel.get_target(i) for i in range(rel.get_n_targets())]
    return out


def is_lit(obj):
    return obj.get_state_set().contains(Atspi.StateType.CHECKED)


def says(obj):
    """What a reader says for an object: its labels, its name, its role, its description."""
    words = [t.get_name() for t in labelled_by(obj) if t.get_role() != Atspi.Role.PANEL]
    words += [obj.get_name(), obj.get_role_name()]
    if obj.get_description() not in words:  # a reader says nothing twice
        words.append(obj.get_description())
    return ", ".join(w for w in words if w)


def window_of(app):
    frames = [c for c in children(app) if c.get_name() == "Лампомер 1"]
    if len(frames) != 1:
        fail(f"{len(frames)} windows named 'Лампомер 1'")
    window = frames[0]
    if window.get_role() != Atspi.Role.FRAME:
        fail(f"the window's role is {window.get_role_name()!r}, not frame")
    return window


def counts(window):
    """The count and interval labels by their caption, each checked as a reader finds it."""
    found = {}
    labels = [o for o in descendants(window) if o.get_role() == Atspi.Role.LABEL]
    for caption, text in COUNTS:
        heads = [o for o in labels if o.get_name() == caption]
        if len(heads) != 1:
            fail(f"{len(heads)} labels read {caption!r}")
        tied = [o for o in labels if any(t.get_name() == caption for t in labelled_by(o))]
        if len(tied) != 1:
            fail(f"{len(tied)} labels are labelled by {caption!r}")
        value = tied[0]
        if value.get_name() != text:
            fail(f"the label under {caption!r} reads {value.get_name()!r}, not {text!r}")
        if value.get_description() != caption:
            fail(f"the label under {caption!r} has the description {value.get_description()!r}")
        found[caption] = value
    return found


def lamps(window):
    """The sixteen lamps by (kind, index), each named by its place."""
    images = [o for o in children(window) if o.get_role() == Atspi.Role.IMAGE]
    found = {}
    for kind in ("target", "decoy"):
        for i, place in enumerate(PLACES):
            name = f"{place}, {KINDS[kind]}"
            hits = [o for o in images if o.get_name() == name]
            if len(hits) != 1:
                fail(f"{len(hits)} images named {name!r}")
            found[kind, i] = hits[0]
    if len(images) != 16:
        fail(f"{len(images)} images, not the sixteen lamps")
    return found


def tree(build):
    app = find_app(APP[build])
    window = window_of(app)
    origin = window.get_position(Atspi.CoordType.SCREEN)
    print(f"{build}: window: {says(window)}")
    for caption, value in counts(window).items():
        print(f"{build}: count: {says(value)}")
    shift = 1800 if build == "16x9" else 0
    for (kind, i), lamp in lamps(window).items():
        left, top = LAMPS[i][0:2] if kind == "target" else LAMPS[i][2:4]
        where = lamp.get_extents(Atspi.CoordType.SCREEN)
        want = (origin.x + (left + shift) // 15, origin.y + top // 15, 33, 33)
        if (where.x, where.y, where.width, where.height) != want:
            fail(f"{lamp.get_name()!r} stands at {where.x},{where.y} {where.width}x{where.height}, "
                 f"not at {want[0]},{want[1]} 33x33")
        if is_lit(lamp) or lamp.get_description() != UNLIT:
            fail(f"{lamp.get_name()!r} is lit at start")
        print(f"{build}: lamp: {says(lamp)}")


def press(obj, action):
    with warnings.catch_warnings():  # the one way to name an action in libatspi 2.46
        warnings.simplefilter("ignore", DeprecationWarning)
        names = [obj.get_action_name(i) for i in range(obj.get_n_actions())]
    if action not in names:
        fail(f"{obj.get_name()!r} has no action {action!r} (only {names})")
    obj.do_action(names.index(action))


def run():
    app = find_app(APP["4x3"])
    window = window_of(app)
    value = counts(window)
    lamp = lamps(window)
    index = {lamp[k].get_name(): k for k in lamp}
    buttons = {o.get_name(): o for o in descendants(window)
               if o.get_role() in (Atspi.Role.PUSH_BUTTON, Atspi.Role.CHECK_BOX)}

    # What was heard, in the order the events came: lamps going on and off (state), the words
    # a reader then says for them (description), and the counts' new names.
    lit_events, said, odd, names = [], [], [], []

    def on_event(event):
        src = event.source
        name = src.get_name()
        if event.type == "object:state-changed:checked" and name in index:
            lit_events.append((index[name], event.detail1 == 1))
        elif event.type == "object:property-change:accessible-description" and name in index:
            said.append((index[name], src.get_description(), says(src)))
            if is_lit(src) != (src.get_description() == LIT):
                odd.append(says(src))
        elif event.type == "object:property-change:accessible-name":
            names.append(says(src))

    listener = Atspi.EventListener.new(on_event)
    for kind in ("object:state-changed:checked", "object:property-change:accessible-description",
                 "object:property-change:accessible-name"):
        listener.register(kind)

    def spin(seconds, until=lambda: False):
        """Hears events for up to SECONDS, until UNTIL() holds; returns UNTIL()."""
        end = time.monotonic() + seconds
        ctx = GLib.MainContext.default()
        while time.monotonic() < end and not until():
            ctx.iteration(False)
            time.sleep(0.005)
        return until()

    # The shortest interval, and light interference: each target lamp lights its partner's decoy.
    interval = value["Интервал, сек"]
    for want in ("0,75", "0,7", "0,65", "0,6", "0,55", "0,5", "0,45", "0,4"):
        press(buttons["Уменьшить интервал"], "Press")
        if not spin(5, lambda: interval.get_name() == want):
            fail(f"'-' made the interval {interval.get_name()!r}, not {want!r}")
    print(f"run: interval after eight '-' (Уменьшить интервал): {says(interval)}")
    ticked = buttons["Световые помехи"]
    press(ticked, "Toggle")
    if not spin(5, lambda: ticked.get_state_set().contains(Atspi.StateType.CHECKED)):
        fail("'Световые помехи' is not ticked after its Toggle action")

    del names[:]
    start = time.monotonic()
    press(buttons["ПУСК"], "Press")
    shown = lambda: buttons["ПУСК"].get_state_set().contains(Atspi.StateType.SHOWING)
    if not spin(5, lambda: not shown()):
        fail("ПУСК did not hide the panel")
    # 4 s of countdown and 50 lamps of 0,4 s: the panel is back well within a minute.
    if not spin(60, shown):
        fail("the panel did not come back within 60 s")
    spin(1)
    print(f"run: panel back after {time.monotonic() - start:.1f} s")

    on = [k for k, lit in lit_events if lit]
    targets = [i for kind, i in on if kind == "target"]
    decoys = [i for kind, i in on if kind == "decoy"]
    print(f"run: heard {len(on)} lamps light and {len(lit_events) - len(on)} go out")
    if len(targets) != 50:
        fail(f"heard {len(targets)} target lamps light, not 50")
    if decoys != [PARTNER[t] for t in targets]:
        fail(f"the decoys heard do not stand at the partners of the targets: {targets} / {decoys}")
    if len(lit_events) != 2 * len(on):
        fail(f"{len(on)} lamps lit but {len(lit_events) - len(on)} went out")
    if [(k, w) for k, w, _ in said] != [(k, LIT if lit else UNLIT) for k, lit in lit_events]:
        fail(f"the lamps' words did not follow their light: {said[:4]}")
    if odd:
        fail(f"{len(odd)} lamps said one thing with the other state, first: {odd[0]}")
    for _, _, words in said[:4]:
        print(f"run: heard: {words}")
    for lamp_obj in lamp.values():
        if is_lit(lamp_obj):
            fail(f"{lamp_obj.get_name()!r} is still lit after the run")
    total = value["ВСЕГО ЛАМП"]
    if total.get_name() != "50":
        fail(f"ВСЕГО ЛАМП reads {total.get_name()!r} after the run, not '50'")
    heard_total = [n for n in names if n.startswith("ВСЕГО ЛАМП, ")]
    if len(heard_total) != 50:
        fail(f"heard ВСЕГО ЛАМП change {len(heard_total)} times, not 50")
    print(f"run: heard the count change 50 times, last: {heard_total[-1]}")
    print(f"run: count: {says(value['ПОГАШЕНО ЛАМП'])}")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "tree" and sys.argv[2] in APP:
        tree(sys.argv[2])
    elif len(sys.argv) == 2 and sys.argv[1] == "run":
        run()
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
