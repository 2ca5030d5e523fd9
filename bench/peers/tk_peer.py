#!/usr/bin/python3
# A Python tkinter program lighting one of eight rectangles on an absolute schedule: each
# after() is armed for the time left to the next due moment. bench_peer_tk.py [ONSETS [PERIOD]]
# The layout is that of peer.h.
import sys
import time
import tkinter

LEFT, TOP, WIDTH, HEIGHT = 100, 100, 900, 150
RECT_LEFT, RECT_STEP, RECT_TOP, RECT_W, RECT_H = 20, 100, 40, 80, 70
MARK_LEFT = 820
BACK, UNLIT, LIT, MARK = "#000000", "#404040", "#ffffff", "#ff0000"
LEAD_IN_MS = 2500

onsets = int(sys.argv[1]) if len(sys.argv) > 1 else 50
period = int(sys.argv[2]) if len(sys.argv) > 2 else 800

root = tkinter.Tk()
root.overrideredirect(True)
root.geometry(f"{WIDTH}x{HEIGHT}+{LEFT}+{TOP}")
canvas = tkinter.Canvas(root, width=WIDTH, height=HEIGHT, bg=BACK, highlightthickness=0, bd=0)
canvas.pack()
rects = [canvas.create_rectangle(RECT_LEFT + i * RECT_STEP, RECT_TOP,
                                 RECT_LEFT + i * RECT_STEP + RECT_W - 1, RECT_TOP + RECT_H - 1,
                                 fill=UNLIT, outline=UNLIT) for i in range(8)]
mark = canvas.create_rectangle(MARK_LEFT, RECT_TOP, MARK_LEFT + RECT_W - 1, RECT_TOP + RECT_H - 1,
                               fill=MARK, outline=MARK)
t0 = time.monotonic() + LEAD_IN_MS / 1000
k = 0


def arm():
    due = t0 + k * period / 1000
    root.after(max(0, round((due - time.monotonic()) * 1000)), tick)


def tick():
    global k
    if k == 0:
        canvas.itemconfigure(mark, fill=BACK, outline=BACK)
    else:
        if k > 1:
            canvas.itemconfigure(rects[(k - 1) % 8], fill=UNLIT, outline=UNLIT)
        if k <= onsets:
            canvas.itemconfigure(rects[k % 8], fill=LIT, outline=LIT)
    k += 1
    if k > onsets + 1:
        root.after(500, root.destroy)
    else:
        arm()


arm()
root.mainloop()
