# Shared parts of the benchmarks: the release build, the trees, and timing whole processes
# with /usr/bin/time (wall seconds, CPU seconds as user + system, peak resident memory of
# the largest process), several rounds taken in turn (in the opposite order every other round),
# medians printed side by side, the load average before and after each tree's rounds. Ratios
# are taken within each round (ours against the peer timed beside it in the same round) and
# their median is printed, so that a load that changes between rounds weighs on both sides.
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def need(*tools):
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        sys.exit("not installed: " + " ".join(missing))


def build(folder, targets):
    subprocess.run(["cmake", "-S", ROOT, "-B", folder, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "--target"] + targets, check=True, stdout=subprocess.DEVNULL)


def corpus(work, small_files):
    """The corpus folder: QUORIN_BENCH_CORPUS when set, else one built below work."""
    given = os.environ.get("QUORIN_BENCH_CORPUS")
    if given:
        return os.path.abspath(given)
    folder = os.path.join(work, "corpus")
    print("Building the corpus in %s ..." % folder, flush=True)
    subprocess.run([os.path.join(HERE, "make-corpus"), folder, str(small_files)], check=True)
    return folder


# The trees of the engine's and the restore's benchmarks, by name: what make-corpus is given.
TREES = {
    "mixed": ("the mixed corpus", []),
    "small": ("100,000 small files", ["--small"]),
    "empty": ("1,000,000 empty files in 1,000 folders", ["--empty"]),
}


def tree(name, folder, small_files=20000):
    """The tree name below folder, made by make-corpus unless a complete one is there already
    (a kept folder of trees saves the minutes of making them again for every run)."""
    path = os.path.join(folder, name if name != "mixed" or small_files == 20000 else "mixed-%d" % small_files)
    done = path + ".complete"
    if name == "mixed" and os.environ.get("QUORIN_BENCH_CORPUS"):
        return os.path.abspath(os.environ["QUORIN_BENCH_CORPUS"])
    if os.path.exists(done):
        return path
    shutil.rmtree(path, ignore_errors=True)
    print("Making the tree %s in %s ..." % (TREES[name][0], path), flush=True)
    arguments = TREES[name][1] + [path] + ([str(small_files)] if name == "mixed" else [])
    subprocess.run([os.path.join(HERE, "make-corpus")] + arguments, check=True)
    open(done, "w").close()
    return path


def load():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


def folder_bytes(folder):
    total = files = 0
    for root, _, names in os.walk(folder):
        for name in names:
            total += os.path.getsize(os.path.join(root, name))
            files += 1
    return files, total


def settle():
    """Writes every dirty page out, so that no run pays for the writes of the one before it."""
    os.sync()


class Figures:
    def __init__(self, label):
        self.label = label
        self.wall, self.cpu, self.peak = [], [], []
        self.size = None

    def add(self, wall, cpu, peak):
        self.wall.append(wall)
        self.cpu.append(cpu)
        self.peak.append(peak)

    def median(self, name):
        values = getattr(self, name)
        return statistics.median(values) if values else float("nan")


def timed(figures, command, cwd=None, env=None, before=None):
    """Runs command once under /usr/bin/time and adds its figures; before() runs first, untimed."""
    if before:
        before()
    settle()
    with tempfile.NamedTemporaryFile("r", suffix=".time") as out:
        run = subprocess.run(["/usr/bin/time", "-o", out.name, "-f", "%e %U %S %M"] + command, cwd=cwd, env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        line = out.read().strip().splitlines()[-1]
    if run.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(command), run.returncode, run.stderr.strip()))
    wall, user, system, peak_kib = line.split()
    figures.add(float(wall), float(user) + float(system), int(peak_kib) / 1024.0)


def in_turn(rounds, steps):
    """steps: (figures, run) pairs; each round runs every step once, in turn, the order reversed
    every other round, so that no command always runs first (on a cold cache) or right after
    the same one."""
    for number in range(rounds):
        for figures, run in (steps if number % 2 == 0 else list(reversed(steps))):
            run(figures)


def tree_done(label):
    """The line after a tree's rounds: the load they ran under, beside the one printed before."""
    print("== %s: rounds done; %s\n" % (label, load()), flush=True)


def table(title, rows, with_size=False, files=None):
    """Medians of each row; with files (the files the tree lists), the peak memory per file."""
    header = "%-34s %9s %9s %10s" % (title, "wall s", "CPU s", "peak MiB")
    if files:
        header += " %12s" % "peak B/file"
    if with_size:
        header += " %13s" % "archive MiB"
    print(header)
    for row in rows:
        line = "  %-32s %9.2f %9.2f %10.1f" % (row.label, row.median("wall"), row.median("cpu"), row.median("peak"))
        if files:
            line += " %12.0f" % (row.median("peak") * 1048576.0 / files)
        if with_size:
            line += " %13s" % ("" if row.size is None else "%.1f" % (row.size / 1048576.0))
        print(line)


def round_ratio(ours, peer, name):
    """The median over the rounds of ours / peer, each round's figures divided by each other."""
    pairs = [(a, b) for a, b in zip(getattr(ours, name), getattr(peer, name)) if b > 0]
    return statistics.median(a / b for a, b in pairs) if pairs else float("nan")


def ratios(ours, peers, with_size=False):
    for peer in peers:
        line = "  %s / %s: time %.3f, CPU %.3f, peak memory %.2f" % (
            ours.label, peer.label, round_ratio(ours, peer, "wall"), round_ratio(ours, peer, "cpu"),
            round_ratio(ours, peer, "peak"))
        if with_size and ours.size and peer.size:
            line += ", archive %+.2f %%" % (100.0 * (ours.size - peer.size) / peer.size)
        print(line)
    print("  (medians of the ratios of each round, %d rounds; %s)" % (len(ours.wall), load()))
    print()


def peer_writers(figures_zip, figures_seven, corpus_folder, work):
    """The two peers that write the same corpus: zip -r -6 and 7zz a -tzip -mx=5 -mmt."""
    parent, name = os.path.split(corpus_folder)
    zip_out = os.path.join(work, "peer-zip.zip")
    seven_out = os.path.join(work, "peer-7zz.zip")

    def remove(path):
        return lambda: os.path.exists(path) and os.remove(path)

    def run_zip(figures):
        timed(figures, ["zip", "-qr", "-6", zip_out, name], cwd=parent, before=remove(zip_out))
        figures.size = os.path.getsize(zip_out)

    def run_seven(figures):
        timed(figures, ["7zz", "a", "-tzip", "-mx=5", "-mmt", seven_out, name], cwd=parent, before=remove(seven_out))
        figures.size = os.path.getsize(seven_out)

    return [(figures_zip, run_zip), (figures_seven, run_seven)]


def restorers(figures, archive, work, ours_command):
    """Our reader, unzip -q and 7zz x restoring the same archive, each into a fresh folder."""
    ours, unzip, seven = figures
    target = os.path.join(work, "restored")

    def fresh():
        shutil.rmtree(target, ignore_errors=True)

    return [(ours, lambda f: timed(f, ours_command + [archive, target], before=fresh)),
            (unzip, lambda f: timed(f, ["unzip", "-q", archive, "-d", target], before=fresh)),
            (seven, lambda f: timed(f, ["7zz", "x", "-y", "-p-", "-o" + target, archive], before=fresh))]
