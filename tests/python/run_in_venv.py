# SPDX-License-Identifier: Apache-2.0
"""Installs the orvexer package into a fresh virtual environment and runs its tests there.

Run with the interpreter the package is for (CTest passes /usr/bin/python3):

    run_in_venv.py --source-dir DIR [--orvexersum PATH] [--library PATH] [--sdist] [--work-dir DIR]
                   [--cc CC --cflags FLAGS --preload LIBS]
    run_in_venv.py --source-dir DIR --keep-venv VENV
    run_in_venv.py --check-only

Steps, all in a temporary folder: copy python/, hash/ and include/ of the
source tree (so that the build leaves nothing in the tree), make a virtual
environment with --system-site-packages (setuptools and wheel come from the
system's packages), `pip install --no-build-isolation --no-index` the copied
python/ folder (with --sdist: a source distribution built from it), then run
test_orvexer.py with the environment's interpreter from an empty folder, so
that the package can only come from the environment. Warnings are errors in
the build. --cflags builds the extension with sanitizer flags; --preload
names the sanitizer run-time libraries the uninstrumented interpreter must
load first.

--keep-venv VENV makes the environment at VENV (anew), installs the package
into it and runs nothing: other tests (the examples, the test vectors) then
run their scripts with VENV/bin/python.

Exit status: that of the tests; 77 (skipped) when the interpreter lacks what
the build needs, with the reason on standard output. --check-only only checks
that and says what is missing.
"""
import argparse
import importlib.util
import os
import shutil
import subprocess
import sys
import sysconfig
import tempfile
from pathlib import Path

SKIP = 77
HERE = Path(__file__).resolve().parent


def missing_prerequisites():
    """Why this interpreter cannot build and test the package, or None."""
    packages = {
        "venv": "python3-venv", "ensurepip": "python3-venv", "setuptools": "python3-setuptools",
        "wheel": "python3-wheel", "pip": "python3-pip",
    }
    missing = sorted(mod for mod in packages if importlib.util.find_spec(mod) is None)
    debian = sorted({packages[mod] for mod in missing})
    include = sysconfig.get_paths().get("include")
    if not include or not Path(include, "Python.h").is_file():
        missing.append("the C headers (Python.h)")
        debian.append("python3-dev")
    if missing:
        return "%s lacks what the package build needs: %s (on Debian: apt-get install %s)" % (
            sys.executable, ", ".join(missing), " ".join(debian))
    cc = (sysconfig.get_config_var("CC") or "cc").split()[0]
    if shutil.which(cc) is None:
        return "the C compiler %s that %s builds extensions with is not installed" % (cc, sys.executable)
    return None


def run(cmd, **kwargs):
    print("+ " + " ".join(str(c) for c in cmd), flush=True)
    return subprocess.run([str(c) for c in cmd], **kwargs)


def copy_sources(source_dir, dest):
    ignore = shutil.ignore_patterns("build", "*.egg-info", "__pycache__", "dist", "_lib")
    shutil.copytree(source_dir / "python", dest / "python", ignore=ignore)
    shutil.copytree(source_dir / "hash", dest / "hash")
    shutil.copytree(source_dir / "include", dest / "include")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--source-dir", type=Path)
    ap.add_argument("--orvexersum")
    ap.add_argument("--library", help="the shared C library of the same build, to compare with")
    ap.add_argument("--sdist", action="store_true", help="install from a source distribution")
    ap.add_argument("--cc", help="C compiler for the extension")
    ap.add_argument("--cflags", default="", help="extra compile and link flags (sanitizers)")
    ap.add_argument("--preload", default="", help="libraries to preload when running the tests")
    ap.add_argument("--check-only", action="store_true")
    ap.add_argument("--work-dir", type=Path, help="where to make the temporary folder")
    ap.add_argument("--keep", action="store_true", help="keep the temporary folder")
    ap.add_argument("--keep-venv", type=Path, help="install into this environment, run no test")
    args = ap.parse_args()

    reason = missing_prerequisites()
    if args.check_only:
        print(reason or "ok")
        return 1 if reason else 0
    if reason:
        print("SKIPPED: " + reason)
        return SKIP
    if args.source_dir is None:
        ap.error("--source-dir is required")
    source_dir = args.source_dir.resolve()

    if args.work_dir is not None:
        args.work_dir.mkdir(parents=True, exist_ok=True)
    tmp = Path(tempfile.mkdtemp(prefix="orvexer-python-", dir=args.work_dir))
    ok = False
    try:
        src = tmp / "src"
        copy_sources(source_dir, src)
        venv = tmp / "venv"
        if args.keep_venv is not None:
            venv = args.keep_venv.resolve()
            shutil.rmtree(venv, ignore_errors=True)
        if run([sys.executable, "-m", "venv", "--system-site-packages", venv]).returncode != 0:
            return 1
        python = venv / "bin" / "python"

        build_env = dict(os.environ)
        build_env["CFLAGS"] = ("-Werror " + args.cflags).strip()
        if args.cflags:
            build_env["LDFLAGS"] = args.cflags
        if args.cc:
            build_env["CC"] = args.cc
        target = src / "python"
        if args.sdist:
            dist = tmp / "dist"
            r = run([python, "setup.py", "-q", "sdist", "-d", dist], cwd=target, env=build_env)
            if r.returncode != 0:
                return 1
            (target,) = dist.glob("orvexer-*.tar.gz")
            # Nothing may be left to find beside the copy of the sources.
            shutil.rmtree(src)
        r = run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", target],
                env=build_env, cwd=tmp)
        if r.returncode != 0:
            return 1
        if args.keep_venv is not None:
            ok = True
            return 0

        work = tmp / "run"
        work.mkdir()
        shutil.copy2(HERE / "test_orvexer.py", work)
        env = dict(os.environ)
        env.pop("PYTHONPATH", None)
        env["ORVEXER_TEST_SOURCE_DIR"] = str(source_dir)
        if args.orvexersum:
            env["ORVEXER_TEST_ORVEXERSUM"] = str(Path(args.orvexersum).resolve())
        if args.library:
            env["ORVEXER_TEST_LIBRARY"] = str(Path(args.library).resolve())
        if args.preload:
            env["LD_PRELOAD"] = " ".join(p for p in args.preload.split(":") if p)
            # Every allocation through malloc, where the sanitizer sees it;
            # the interpreter's own leaks at exit are not ours.
            env["PYTHONMALLOC"] = "malloc"
            env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=0"
            env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
            env["ORVEXER_TEST_SANITIZED"] = "1"
        r = run([python, "-m", "unittest", "-v", "test_orvexer"], cwd=work, env=env)
        ok = r.returncode == 0
        return r.returncode
    finally:
        if ok and not args.keep:
            shutil.rmtree(tmp, ignore_errors=True)
        else:
            print("the virtual environment and the build are kept in %s" % tmp)


if __name__ == "__main__":
    sys.exit(main())
