# SPDX-License-Identifier: Apache-2.0
"""Builds the orvexer package: the extension module and the library's sources.

The extension compiles the library itself, so the installed module needs no
other file. Which sources make up the library, which backends the build
for this processor has and the instruction-set flags of each, and which
sources get extra options in optimised builds are read from
hash/CMakeLists.txt, so that the two builds cannot drift apart: every backend
file gets its own flags, and only dispatch.cpp learns which backends were
built, as in the CMake build.

In the repository the library sits beside this folder (../hash, ../include);
a source distribution carries a copy of it in _lib/.
"""
import concurrent.futures
import os
import re
import shutil
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.sdist import sdist

HERE = Path(__file__).resolve().parent


def library_root():
    for root in (HERE / "_lib", HERE.parent):
        if (root / "hash" / "CMakeLists.txt").is_file() and (root / "include" / "orvexer" / "orvexer.h").is_file():
            return root
    sys.exit("orvexer: the library's sources (hash/ and include/) are neither beside "
             f"{HERE} nor in {HERE / '_lib'}")


LIB = library_root()


def version():
    header = (LIB / "include" / "orvexer" / "orvexer.h").read_text()
    m = re.search(r'^#define ORVEXER_VERSION_STRING "([0-9]+\.[0-9]+\.[0-9]+)"$', header, re.M)
    if m is None:
        sys.exit("orvexer: no ORVEXER_VERSION_STRING in include/orvexer/orvexer.h")
    return m.group(1)


def target_machine():
    """The processor the extension is built for, as CMake's CMAKE_SYSTEM_PROCESSOR names it."""
    return sysconfig.get_platform().rsplit("-", 1)[-1]


def read_cmake_lists(machine):
    """What hash/CMakeLists.txt builds the core from on this processor.

    Returns the core's sources; the backends, as (source, flags), from the
    blocks for this processor (if(CMAKE_SYSTEM_PROCESSOR MATCHES ...)): the
    list orvexer_x86_backends that the x86 block walks, or the sources that
    a block adds one by one with set_source_files_properties; the macros
    that the blocks give dispatch.cpp; and the options that some sources get
    in optimised builds (set_property(SOURCE ... APPEND PROPERTY
    COMPILE_OPTIONS $<$<CONFIG:...>:flags>)), as {source: [flags]}.
    """
    text = (LIB / "hash" / "CMakeLists.txt").read_text()
    text = re.sub(r"#[^\n]*", "", text)

    def fail(what):
        sys.exit("orvexer: setup.py cannot read %s in hash/CMakeLists.txt; update read_cmake_lists()" % what)

    core = re.search(r"add_library\(\s*orvexer_core\s+OBJECT\s+([^)]*)\)", text)
    if core is None:
        fail("the sources of orvexer_core")
    sources = [s for s in core.group(1).split() if s.endswith(".cpp")]
    x86_list = re.search(r"set\(\s*orvexer_x86_backends\s+([^)]*)\)", text)
    x86 = [(name, flags.split(",")) for name, flags in
           re.findall(r'"([a-z0-9_]+):([^"]*)"', x86_list.group(1) if x86_list else "")]

    backends, dispatch_macros, optimised = [], [], {}
    blocks = re.findall(r'^if\(CMAKE_SYSTEM_PROCESSOR MATCHES "([^"]+)"[^\n]*\)\n(.*?)^endif\(\)', text, re.M | re.S)
    if not blocks or not x86:
        fail("the backends")
    for pattern, body in blocks:
        if re.search(pattern, machine) is None:
            continue
        if "IN LISTS orvexer_x86_backends" in body:
            for name, flags in x86:
                backends.append(("backend_%s.cpp" % name, flags))
                dispatch_macros.append("ORVEXER_HAVE_" + name.upper())
        else:
            for src in re.findall(r"target_sources\(\s*orvexer_core\s+PRIVATE\s+(\S+\.cpp)\s*\)", body):
                m = re.search(r'set_source_files_properties\(\s*%s\s+PROPERTIES\s+COMPILE_OPTIONS\s+"([^"]*)"\s*\)'
                              % re.escape(src), body)
                backends.append((src, re.split(r"[;\s]+", m.group(1).strip()) if m else []))
            dispatch_macros += re.findall(
                r"set_property\(\s*SOURCE\s+dispatch\.cpp\s+APPEND\s+PROPERTY\s+COMPILE_DEFINITIONS\s+(ORVEXER_HAVE_\w+)\s*\)",
                body)
        for source, options in re.findall(
                r"set_property\(\s*SOURCE\s+(\S+\.cpp)\s+APPEND\s+PROPERTY\s+COMPILE_OPTIONS\s+([^)]*)\)", body):
            for option in options.split():
                m = re.fullmatch(r"\$<\$<CONFIG:[^>]*>:([^>]*)>", option)
                if m is None:
                    fail("the compile options %r of %s" % (option, source))
                optimised.setdefault(source, []).extend(f for f in re.split("[;,]", m.group(1)) if f)
    if not sources:
        fail("the sources of orvexer_core")
    return sources, backends, dispatch_macros, optimised


def optimised_build():
    """False when this build's flags end with -O0, as the sanitizer tests' do."""
    flags = " ".join([sysconfig.get_config_var("CFLAGS") or "", os.environ.get("CFLAGS", "")])
    levels = re.findall(r"(?:^|\s)-O(\S*)", flags)
    return not levels or levels[-1] not in ("0", "g")


# The core is C++20 without exceptions or run-time type information; it
# needs nothing from the C++ run-time library, so the module links as C.
CXX_FLAGS = ["-std=c++20", "-fno-exceptions", "-fno-rtti", "-fvisibility=hidden",
             "-fvisibility-inlines-hidden", "-Wall", "-Wextra"]
C_FLAGS = ["-std=c11", "-fvisibility=hidden", "-Wall", "-Wextra"]
# Fortified string calls, as in the CMake build, unless the flags of this
# build say otherwise (an unoptimised build must not have them).
if "_FORTIFY_SOURCE" not in " ".join([os.environ.get("CFLAGS", ""), sysconfig.get_config_var("CFLAGS") or ""]):
    CXX_FLAGS.append("-D_FORTIFY_SOURCE=2")
    C_FLAGS.append("-D_FORTIFY_SOURCE=2")
LINK_FLAGS = ["-Wl,--version-script=" + str(HERE / "orvexer.map"),
              "-Wl,-z,relro", "-Wl,-z,now", "-Wl,-z,noexecstack"]


class build_orvexer_ext(build_ext):
    """Compiles the library's sources, each with its own flags, into the extension."""

    def build_extension(self, ext):
        sources, backends, dispatch_macros, optimised = read_cmake_lists(target_machine())
        jobs = []  # (source, extra flags, macros)
        for src in sources:
            macros = [(m, None) for m in dispatch_macros] if src == "dispatch.cpp" else []
            jobs.append((src, [], macros))
        jobs += [(src, flags, []) for src, flags in backends]
        if optimised_build():
            jobs = [(src, flags + optimised.get(src, []), macros) for src, flags, macros in jobs]

        include_dirs = [str(LIB / "include"), str(LIB / "hash")]

        def compile_one(job):
            src, flags, macros = job
            return self.compiler.compile(
                [str(LIB / "hash" / src)], output_dir=self.build_temp, macros=macros,
                include_dirs=include_dirs, debug=self.debug, extra_postargs=CXX_FLAGS + flags)

        workers = self.parallel if isinstance(self.parallel, int) and self.parallel > 0 else os.cpu_count() or 1
        with concurrent.futures.ThreadPoolExecutor(max_workers=min(workers, len(jobs), 8)) as pool:
            objects = [obj for objs in pool.map(compile_one, jobs) for obj in objs]

        ext.extra_objects = objects + list(ext.extra_objects or [])
        ext.include_dirs = include_dirs + list(ext.include_dirs or [])
        # The library objects were just compiled: always link them afresh.
        self.force = True
        super().build_extension(ext)


class sdist_with_library(sdist):
    """Puts a copy of the library's sources into the source distribution."""

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        if LIB == HERE / "_lib":
            return  # already part of the tree
        dest = Path(base_dir) / "_lib"
        for sub, pattern in (("hash", "*"), ("include/orvexer", "*.h")):
            (dest / sub).mkdir(parents=True, exist_ok=True)
            for f in sorted((LIB / sub).glob(pattern)):
                if f.is_file():
                    shutil.copy2(f, dest / sub / f.name)


setup(
    version=version(),
    packages=["orvexer"],
    package_data={"orvexer": ["py.typed", "*.pyi"]},
    ext_modules=[
        Extension(
            "orvexer._orvexer",
            sources=["src/orvexer_module.c"],
            extra_compile_args=C_FLAGS,
            extra_link_args=LINK_FLAGS,
        )
    ],
    cmdclass={"build_ext": build_orvexer_ext, "sdist": sdist_with_library},
    zip_safe=False,
)
