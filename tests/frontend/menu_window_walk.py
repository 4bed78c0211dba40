#!/usr/bin/env python3
# Drives the game's window from outside, as a player would: under its own Xvfb display it
# boots the game with no arguments, leaves the title with Return, moves the mouse onto the
# "Sample" profile and picks it, and, when asked for the carousel, moves onto "Play" and
# picks that too. SIGTERM then ends the game, which saves its last frame as the screenshot.
#   menu_window_walk.py GAME DATA_DIR SCREENSHOT menu|carousel
import os
import signal
import subprocess
import sys
import time

game, data, shot, stop = sys.argv[1:5]
display = ":%d" % (200 + os.getpid() % 500)
xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
env = dict(os.environ, DISPLAY=display, ORVANE_HOST="sdl", SDL_AUDIODRIVER="dummy", ORVANE_SCREENSHOT=shot)
env.pop("ORVANE_QUIT_AFTER_FRAMES", None)
out_path = os.path.join(os.path.dirname(os.path.abspath(shot)), "walk_game.out")
log = open(out_path, "w")


def step(text):
    print("walk:", text, flush=True)


def xdo(*args):
    subprocess.run(["xdotool"] + list(args), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wait_for(text, seconds, start=0):
    t = time.time()
    while time.time() - t < seconds:
        at = open(out_path, errors="replace").read().find(text, start)
        if at >= 0:
            return at
        time.sleep(0.2)
    return -1


def nudge(count, dx, dy):
    # Small steps, one every few frames: the pointer eases up to speed as a hand's would.
    for _ in range(count):
        xdo("mousemove_relative", "--", str(dx), str(dy))
        time.sleep(0.15)
    time.sleep(0.6)


game_proc = None
try:
    time.sleep(1.5)
    game_proc = subprocess.Popen(["stdbuf", "-oL", "-eL", game], cwd=data, env=env, stdout=log,
                                 stderr=subprocess.STDOUT)
    first = wait_for("--- START LOADING LEVEL ---", 90)        # the boot
    menus = wait_for("--- START LOADING LEVEL ---", 90, first + 1) if first >= 0 else -1
    if menus < 0:
        step("the menus never loaded")
        sys.exit(2)
    step("the menus are loading")
    time.sleep(7)
    xdo("search", "--sync", "--onlyvisible", "--name", ".", "windowfocus")
    xdo("key", "Return")
    time.sleep(1.5)
    step("past the title: the profile screen")
    nudge(30, -16, -6)          # from the middle onto the "Sample" row
    xdo("key", "Return")
    time.sleep(5.0)             # the screens' cross-fade takes longer on a busy machine
    step("picked the Sample profile: the main menu")
    if stop == "carousel":
        nudge(30, 16, -3)       # onto "Play"
        xdo("key", "Return")
        time.sleep(5.0)
        step("picked Play: the carousel")
    game_proc.send_signal(signal.SIGTERM)
    game_proc.wait(30)
    step("the game ended with %d" % game_proc.returncode)
finally:
    if game_proc and game_proc.poll() is None:
        game_proc.kill()
    xvfb.terminate()
    xvfb.wait(10)
