# Shared parts of the benchmarks: the release build, the corpus, and timing whole processes
# with /usr/bin/time (wall seconds, CPU seconds as user + system, peak resident memory of
# the largest process), several rounds taken in turn, medians printed side by side.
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
    """steps: (figures, run) pairs; each round runs every step once, in turn."""
    for _ in range(rounds):
        for figures, run in steps:
            run(figures)


def table(title, rows, with_size=False):
    header = "%-34s %9s %9s %10s" % (title, "wall s", "CPU s", "peak MiB")
    if with_size:
        header += " %13s" % "archive MiB"
    print(header)
    for row in rows:
        line = "  %-32s %9.2f %9.2f %10.1f" % (row.label, row.median("wall"), row.median("cpu"), row.median("peak"))
        if with_size and row.size is not None:
            line += " %13.1f" % (row.size / 1048576.0)
        print(line)


def ratios(ours, peers, with_size=False):
    for peer in peers:
        line = "  %s / %s: time %.3f, CPU %.3f, peak memory %.2f" % (
            ours.label, peer.label, ours.median("wall") / peer.median("wall"),
            ours.median("cpu") / peer.median("cpu"), ours.median("peak") / peer.median("peak"))
        if with_size and ours.size and peer.size:
            line += ", archive %+.2f %%" % (100.0 * (ours.size - peer.size) / peer.size)
        print(line)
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
