#!/usr/bin/env python3
"""Finds a key script in which the knight shoots all twenty opponents of the
first game before one of them reaches it.

The game is deterministic, so a script prefix always replays the same way:
the tool grows a script shot by shot, runs blueknight-sim on every candidate
continuation (aim k steps up or down, then fire; or, with an opponent
behind the knight, put the gun away, step round and draw it again; or let
one more opponent move go by) and keeps the one that kills soonest, backing
up to an earlier choice when every continuation ends with the knight hit.
On the first game of the generated assets it needs about 5000 runs, a few
minutes.

Timing it relies on: with the intro skipped (the usual prelude) every move
of an opponent is two frames of 50 ms, and a key pressed during a first
frame is taken at its end and runs the handler. With the gun drawn the
handler itself takes no virtual time (the crosshair and the bullet do not
sleep), so there is one chance to run it every 100 ms, at a fixed phase; a
key pressed 30 ms before and held 10 ms past it is seen by exactly that
run. The phase moves by 50 ms when a shot hides the opponent that is
animating at that moment (its second frame is never shown); the tool reads
the new phase from the next turn's end, which always falls on a second
frame.

  usage: find_clear_script.py BUILD_DIR [OUT.keys]
         find_clear_script.py BUILD_DIR --finish FIGHT.keys OUT.keys
  (the second form only puts the epilogue, the knight alone, after a fight)
"""

import concurrent.futures
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

UP, DOWN, LEFT, RIGHT, SPACE, W, ENTER = 72, 80, 75, 77, 57, 17, 28

PRELUDE = [(3300, "down", ENTER), (3310, "up", ENTER), (3400, "down", ENTER),
           (3410, "up", ENTER), (3500, "down", ENTER), (3510, "up", ENTER)]
FIRST_RUN = 4090       # the first handler run of the game used: W draws the gun
HORIZON_MS = 3000      # how far past its last key a candidate is played
SAFE_MS = 600          # no hit so long past the turn after a candidate
MAX_AIM = 12           # most crosshair steps before one shot
MAX_RUNS = 60000       # most simulator runs of one search


def key_events(runs):
    """Handler runs [(ms, [codes held])] to sorted (ms, "down"/"up", code),
    the prelude first."""
    return PRELUDE + key_events_plain(runs)


def runs_of_script(text):
    """The handler runs of a script this tool wrote: downs within a few ms
    of each other belong to one run, 30 ms after the first of them."""
    runs = []
    for line in text.splitlines():
        if line.startswith(ALONE_MARK[:8]):
            break
        words = line.split()
        if len(words) != 3 or line.startswith("#") or words[1] != "down":
            continue
        t, code = int(words[0]), int(words[2])
        if t < FIRST_RUN - 100:
            continue
        if runs and t - (runs[-1][0] - 30) < 5:
            runs[-1][1].append(code)
        else:
            runs.append((t + 30, [code]))
    return runs


def script_text(events):
    return "".join(f"{t} {ud} {k}\n" for t, ud, k in events)


class Sim:
    def __init__(self, build):
        self.exe = os.path.join(build, "bin", "blueknight-sim")
        self.dir = os.path.join(build, "bin")
        self.tmp = tempfile.mkdtemp(prefix="bk-clear-")
        self.runs = 0

    def run(self, runs, until):
        fd, path = tempfile.mkstemp(dir=self.tmp, suffix=".keys")
        with os.fdopen(fd, "w") as f:
            f.write(script_text(key_events(runs)))
        res = subprocess.run([self.exe, "--dir", self.dir, "--keys", path, "--until", str(until),
                              "--trace", "-"], capture_output=True, text=True, check=False)
        os.unlink(path)
        self.runs += 1
        if res.returncode != 0:
            raise RuntimeError(res.stderr)
        return [json.loads(line) for line in res.stdout.splitlines() if line]


class Result:
    """What a run of a whole candidate script shows after its last key."""

    def __init__(self, runs, trace):
        last = runs[-1][0]
        self.runs = runs
        turns = [e for e in trace if e["ev"] == "turn"]
        after = [e for e in turns if e["t"] > last]
        self.turn = after[0] if after else turns[-1]
        # hit before the end of the turn after the last key, or soon after it;
        # a hit further off is for a later choice to avoid
        self.hit = any(e["ev"] == "sound" and e.get("sample") == "sword2.wav"
                       and e["t"] <= self.turn["t"] + SAFE_MS for e in trace)
        self.alive = sum(a[3] for a in self.turn["actors"][1:])
        shots = {e["t"] for e in trace if e["ev"] == "sound" and e.get("sample") == "gun2.wav"}
        fired = [h for h, keys in runs if SPACE in keys]
        # every planned shot went off when planned
        self.valid = shots == set(fired)
        # the next chance to run the handler: a first frame ends 50 ms
        # after a second frame, and a turn ends on a second frame
        self.phase = (self.turn["t"] + 50) % 100
        knight = self.turn["actors"][0]
        self.facing, self.weapon = knight[5], knight[4]
        self.nearest = nearest(self.turn)
        self.cross = self.turn.get("cross")


def nearest(turn):
    k = turn["actors"][0]
    best = 1e9
    for a in turn["actors"][1:]:
        if a[3]:
            best = min(best, math.hypot(a[1] - k[1], a[2] - k[2]))
    return best


def next_run(after, phase):
    t = after + 1
    while t % 100 != phase:
        t += 1
    return t


def shot_plans(runs, k, phase):
    """Aim to every k2 near k and fire."""
    latch_free = SPACE not in runs[-1][1]
    t0 = next_run(runs[-1][0], phase)
    out = []
    for k2 in range(k - MAX_AIM, k + MAX_AIM + 1):
        step = UP if k2 < k else DOWN
        held = [[step] for _ in range(abs(k2 - k))]
        if not held:
            held = [[SPACE]] if latch_free else [[], [SPACE]]
        else:
            held[-1] = held[-1] + [SPACE]
        out.append((k2, [(t0 + 100 * i, h) for i, h in enumerate(held)]))
    return out


def turn_plans(runs, facing, phase):
    """Put the gun away, walk a step or a few the other way (a step is only
    taken while the opponents' try count is even), draw the gun again."""
    t0 = next_run(runs[-1][0], phase)
    walk = LEFT if facing == 0 else RIGHT
    out = []
    for steps in (1, 2, 3, 5):
        held = [[W]] + [[walk]] * steps + [[W]]
        out.append((0, [(t0 + 100 * i, h) for i, h in enumerate(held)]))
    return out


ESC, Q = 1, 16
# What the knight does once it is alone: one handler run a turn, each run
# 200 ms after the end of the turn before, plus what the run's own moves take.
EPILOGUE = [([], 0)] * 5 + [([W], 100)] + [([RIGHT], 100)] * 3 + [([], 0)] * 2 + \
           [([W], 100), ([], 0), ([SPACE], 0), ([], 0), ([], 0), ([ESC], 0)]


ALONE_MARK = ("# alone: one handler run a turn, 200 ms after the turn before; wait, W (sword),\n"
              "# three steps right, W (gun), fire, Esc; then Q at \"Play once more?\"\n")


def with_epilogue(sim, runs):
    """The fight, then a walk, a shot, Esc and Q with the field cleared."""
    trace = sim.run(runs, runs[-1][0] + HORIZON_MS)
    clear = next(e["t"] for e in trace
                 if e["ev"] == "turn" and not any(a[3] for a in e["actors"][1:]))
    alone, t = [], clear
    for keys, takes in EPILOGUE:
        h = t + 200
        if keys:
            alone.append((h, keys))
        t = h + takes
    events = key_events(runs)
    quit_at = t + 500
    tail = key_events_plain(alone) + [(quit_at, "down", Q), (quit_at + 200, "up", Q)]
    header = (f"# sim: --until {quit_at + 2000}\n"
              "# Made by tools/find-clear-script. The intro skipped, the gun drawn, then\n"
              "# aim (Up/Down: 3 px a handler run) and fire (Space, released between\n"
              "# shots) until all twenty opponents are shot; where one gets behind the\n"
              "# knight, W, a step the other way and W again turn it round. Each key is\n"
              "# pressed 30 ms before the end of a first frame of an opponent's move and\n"
              "# held 10 ms past it.\n")
    return header + script_text(events) + ALONE_MARK + script_text(tail)


def key_events_plain(runs):
    out = []
    for h, keys in runs:
        for j, k in enumerate(keys):
            out.append((h - 30 + j, "down", k))
            out.append((h + 10 + j, "up", k))
    out.sort(key=lambda e: e[0])
    return out


def main():
    build = sys.argv[1]
    sim = Sim(build)
    if len(sys.argv) == 5 and sys.argv[2] == "--finish":
        # put the epilogue after a fight found before
        with open(sys.argv[3]) as f:
            runs = runs_of_script(f.read())
        with open(sys.argv[4], "w") as f:
            f.write(with_epilogue(sim, runs))
        shutil.rmtree(sim.tmp, ignore_errors=True)
        return
    out_path = sys.argv[2] if len(sys.argv) > 2 else None
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=8)

    def evaluate(runs):
        return Result(runs, sim.run(runs, runs[-1][0] + HORIZON_MS))

    def state_of(r, k, phase):
        return {"runs": r.runs, "k": k, "phase": phase, "alive": r.alive, "nearest": r.nearest,
                "facing": r.facing, "turn": r.turn}

    def behind(state):
        """Is an opponent near the knight on the side it does not face?"""
        kn = state["turn"]["actors"][0]
        for a in state["turn"]["actors"][1:]:
            if a[3] and math.hypot(a[1] - kn[1], a[2] - kn[2]) < 90:
                if (a[1] < kn[1] - 4) if state["facing"] == 0 else (a[1] > kn[1] + 4):
                    return True
        return False

    state = state_of(evaluate([(FIRST_RUN, [W])]), 0, FIRST_RUN % 100)
    stack = []  # (state, remaining options best first), an option being a next state
    best = state
    while state["alive"] > 0:
        runs, phase = state["runs"], state["phase"]
        kills = []
        if state["nearest"] < 110:
            cands = shot_plans(runs, state["k"], phase)
            results = list(pool.map(lambda c: evaluate(runs + c[1]), cands))
            for (k2, _), r in zip(cands, results):
                if r.valid and not r.hit and r.alive < state["alive"]:
                    kills.append(((r.alive, len(r.runs), -r.nearest), state_of(r, k2, r.phase)))
            kills.sort(key=lambda o: o[0])
        options = [o[1] for o in kills]
        wait = evaluate(runs + [(next_run(runs[-1][0], phase), [])])
        waits = [state_of(wait, state["k"], phase)] if wait.valid and not wait.hit else []
        turns = []
        if state["nearest"] < 110:
            for _, more in turn_plans(runs, state["facing"], phase):
                r = evaluate(runs + more)
                if r.valid and not r.hit and r.facing != state["facing"] and r.weapon == 1:
                    turns = [state_of(r, 0, phase)]
                    break
        options += (turns + waits) if behind(state) else (waits + turns)
        stack.append((state, options))
        while stack and not stack[-1][1]:
            stack.pop()
            if stack:
                stack[-1][1].pop(0)
        if not stack or sim.runs > MAX_RUNS:
            print("no safe continuation left" if not stack else "gave up: too many runs", file=sys.stderr)
            break
        state = stack[-1][1][0]
        if state["alive"] < best["alive"]:
            best = state
            if out_path:
                with open(out_path + ".partial", "w") as f:
                    f.write(script_text(key_events(best["runs"])))
        print(f"t={state['runs'][-1][0]} k={state['k']} facing={state['facing']} left={state['alive']} "
              f"near={state['nearest']:.0f} depth={len(stack)} runs={sim.runs}", file=sys.stderr, flush=True)

    print(f"best: {20 - best['alive']} killed by t={best['runs'][-1][0]}, {sim.runs} runs", file=sys.stderr)
    if best["alive"] == 0:
        text = with_epilogue(sim, best["runs"])
    else:
        text = script_text(key_events(best["runs"]))
    if out_path:
        with open(out_path, "w") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    shutil.rmtree(sim.tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
