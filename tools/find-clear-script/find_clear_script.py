#!/usr/bin/env python3
"""Finds a key script in which the knight shoots all twenty opponents of the
first game before one of them reaches it.

The game is deterministic, so a script prefix always replays the same way:
the tool grows a script shot by shot, runs blueknight-sim on every candidate
continuation and keeps the one that kills the nearest opponent, backing up
to an earlier choice when every continuation ends with the knight hit.

Timing it relies on: with the intro skipped (the usual prelude) every move
of an opponent is two frames of 50 ms and the first frames end at ..90, so a
key pressed at ..60 and held to ..00 is seen by exactly one handler run, at
..90. With the gun drawn the knight's handler takes no virtual time (the
crosshair and the bullet do not sleep), so that rhythm holds for the whole
fight: one handler run every 100 ms, each acting on the keys held then.

  usage: find_clear_script.py BUILD_DIR [OUT.keys]
"""

import concurrent.futures
import json
import math
import os
import subprocess
import sys
import tempfile

UP, DOWN, SPACE, W, ESC, Q, RIGHT, ENTER = 72, 80, 57, 17, 1, 16, 77, 28

PRELUDE = [(3300, "down", ENTER), (3310, "up", ENTER), (3400, "down", ENTER),
           (3410, "up", ENTER), (3500, "down", ENTER), (3510, "up", ENTER)]
FIRST_SLOT = 4090      # handler time of slot 0: W draws the gun
SLOT_MS = 100
HORIZON_MS = 3000      # how far past a shot a candidate is played
MAX_SLOTS_PER_SHOT = 12


def slot_time(n):
    return FIRST_SLOT + SLOT_MS * n


def key_events(slots):
    """Slots (lists of held key codes) to (ms, updown, code) events."""
    out = list(PRELUDE)
    for n, keys in enumerate(slots):
        h = slot_time(n)
        for j, k in enumerate(keys):
            out.append((h - 30 + j, "down", k))
        for j, k in enumerate(keys):
            out.append((h + 10 + j, "up", k))
    out.sort(key=lambda e: e[0])
    return out


def script_text(events, header=""):
    return header + "".join(f"{t} {ud} {k}\n" for t, ud, k in events)


class Sim:
    def __init__(self, build):
        self.exe = os.path.join(build, "bin", "blueknight-sim")
        self.dir = os.path.join(build, "bin")
        self.tmp = tempfile.mkdtemp(prefix="bk-clear-")
        self.runs = 0

    def run(self, events, until):
        fd, path = tempfile.mkstemp(dir=self.tmp, suffix=".keys")
        with os.fdopen(fd, "w") as f:
            f.write(script_text(events))
        res = subprocess.run([self.exe, "--dir", self.dir, "--keys", path, "--until", str(until),
                              "--trace", "-"], capture_output=True, text=True, check=False)
        os.unlink(path)
        self.runs += 1
        if res.returncode != 0:
            raise RuntimeError(res.stderr)
        return [json.loads(line) for line in res.stdout.splitlines() if line]


def outcome(events_trace, shot_ms):
    """(knight hit?, visible opponents at the first turn end at or after the
    shot, that turn's actors) of a trace."""
    hit = any(e["ev"] == "sound" and e.get("sample") == "sword2.wav" for e in events_trace)
    turns = [e for e in events_trace if e["ev"] == "turn"]
    after = [e for e in turns if e["t"] >= shot_ms]
    turn = after[0] if after else (turns[-1] if turns else None)
    alive = sum(a[3] for a in turn["actors"][1:]) if turn else 20
    return hit, alive, turn


def aim_slots(k_from, k_to):
    step = UP if k_to < k_from else DOWN
    n = abs(k_to - k_from)
    return [[step] for _ in range(n)]


def nearest_dist(turn):
    k = turn["actors"][0]
    best = 1e9
    for a in turn["actors"][1:]:
        if a[3]:
            best = min(best, math.hypot(a[1] - k[1], a[2] - k[2]))
    return best


def main():
    build = sys.argv[1]
    out_path = sys.argv[2] if len(sys.argv) > 2 else None
    sim = Sim(build)
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=max(1, (os.cpu_count() or 2) - 2))

    # A stack of decisions: each entry (slots so far, crosshair step k,
    # remaining candidates ordered best first).
    base = [[W]]  # slot 0: the gun
    stack = []

    def candidates(slots, k, last_turn):
        """Every continuation that aims to k2 and fires, with its result."""
        latch_free = not slots or SPACE not in slots[-1]
        plans = []
        for k2 in range(k - MAX_SLOTS_PER_SHOT, k + MAX_SLOTS_PER_SHOT + 1):
            aim = aim_slots(k, k2)
            if aim:
                aim[-1] = aim[-1] + [SPACE]
            else:
                aim = [[SPACE]] if latch_free else [[], [SPACE]]
            if not latch_free and aim[0] != []:
                aim[0] = aim[0]  # a run with Space up clears the latch
            plans.append((k2, aim))
        # waiting one slot, aiming one step either way without firing
        for wait in ([[]], [[UP]], [[DOWN]]):
            plans.append((k + (-1 if wait[0] == [UP] else 1 if wait[0] == [DOWN] else 0), wait))

        def evaluate(plan):
            k2, more = plan
            s = slots + more
            shot_ms = slot_time(len(s) - 1)
            trace = sim.run(key_events(s), shot_ms + HORIZON_MS)
            hit, alive, turn = outcome(trace, shot_ms)
            return (k2, more, hit, alive, turn)

        return list(pool.map(evaluate, plans))

    slots, k = base, 0
    start_trace = sim.run(key_events(slots), slot_time(0) + HORIZON_MS)
    _, alive, turn = outcome(start_trace, slot_time(0))
    best_alive = alive
    best_slots = slots
    while alive > 0:
        results = candidates(slots, k, turn)
        safe = [r for r in results if not r[2]]
        kills = [r for r in safe if r[3] < alive]

        def rank(r):
            k2, more, _, al, t = r
            # fewest opponents left, then the shortest plan, then the
            # nearest opponent as far away as possible
            return (al, len(more), -nearest_dist(t) if t else 0)

        if kills:
            ordered = sorted(kills, key=rank)
        else:
            # nothing to shoot yet: wait or pre-aim, keeping the knight safe
            waits = [r for r in safe if SPACE not in r[1][-1]]
            ordered = sorted(waits, key=lambda r: -nearest_dist(r[4]) if r[4] else 0)
        stack.append((slots, k, alive, turn, ordered))
        while stack and not stack[-1][4]:
            stack.pop()
            if stack:
                stack[-1][4].pop(0)
        if not stack:
            print("no safe continuation left", file=sys.stderr)
            break
        prev_slots, prev_k, _, _, options = stack[-1]
        k2, more, _, alive, turn = options[0]
        slots, k = prev_slots + more, k2
        if alive < best_alive or (alive == best_alive and len(slots) < len(best_slots)):
            best_alive, best_slots = alive, slots
        print(f"t={slot_time(len(slots) - 1)} k={k} left={alive} depth={len(stack)} runs={sim.runs}",
              file=sys.stderr, flush=True)
        if len(slots) > 3000:
            print("gave up: too long", file=sys.stderr)
            break

    events = key_events(best_slots)
    text = script_text(events)
    print(f"best: {20 - best_alive} killed, {len(best_slots)} slots, {sim.runs} runs", file=sys.stderr)
    if out_path:
        with open(out_path, "w") as f:
            f.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
