#!/usr/bin/env python3
"""Counts, in a spyglass-render --export-tracks JSON file, what the HUD drew over faces.

Usage: scripts/hud_overlaps.py TRACKS.json [FIRST_FRAME]

Over the frames from FIRST_FRAME on (default 0): the labels ("#NN  P%"), tags ("ID NNN") and
cards that meet a shown face's box (opacity above 0.05), and the farthest a fully unrolled card
lies from its own face's box, in card widths. One line.
"""
import json
import re
import sys


def meets(a, b, margin=0.5):
    """Whether two [x, y, width, height] rectangles share more than `margin` pixels each way."""
    return (a[0] < b[0] + b[2] - margin and b[0] < a[0] + a[2] - margin and
            a[1] < b[1] + b[3] - margin and b[1] < a[1] + a[3] - margin)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    frames = json.load(open(sys.argv[1]))["frames"]
    first = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    frames = frames[min(first, max(len(frames) - 1, 0)):]
    labels = labels_over = tags_over = cards = cards_over = 0
    farthest = 0.0
    for f in frames:
        boxes = [t for t in f["tracks"] if t["opacity"] > 0.05]
        for t in f["texts"]:
            label = re.match(r"#\d\d  \d+%", t["text"])
            tag = re.match(r"ID \d\d\d$", t["text"])
            if not (label or tag):
                continue
            labels += bool(label)
            if any(meets(t["rect"], b["box"]) for b in boxes):
                labels_over += bool(label)
                tags_over += bool(tag)
        for c in f["cards"]:
            cards += 1
            r = c["rect"]
            cards_over += any(meets(r, b["box"]) for b in boxes)
            own = [b["box"] for b in boxes if b["id"] == c["id"]]
            if own and r[3] > 1.6 * r[2]:  # unrolled: its paper is 1.62 times as tall as wide
                b = own[0]
                dx = max(0, r[0] - (b[0] + b[2]), b[0] - (r[0] + r[2]))
                dy = max(0, r[1] - (b[1] + b[3]), b[1] - (r[1] + r[3]))
                farthest = max(farthest, (dx * dx + dy * dy) ** 0.5 / r[2])
    print(f"{len(frames)} frames: labels over a face {labels_over} of {labels}, tags over a face {tags_over}, "
          f"cards over a face {cards_over} of {cards}; farthest card {farthest:.2f} card widths")


if __name__ == "__main__":
    main()
