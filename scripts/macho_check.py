#!/usr/bin/env python3
"""Checks a universal Mach-O file the way macOS will meet it, field by field.

Usage: macho_check.py FILE --kind bundle|execute [--exports SYM,SYM]
                      [--plist Info.plist --version X.Y.Z]

Fails (exit 1, one line a fault) on: an architecture missing (arm64 and
x86_64 are both wanted) or extra, another file type, a missing or later
minimum macOS than 11.0, an imported library other than libSystem, exports
other than the ones named, an arm64 slice without an ad-hoc signature or
with one whose page hashes do not match the bytes (any x86_64 signature is
checked the same way), an Info.plist that does not parse or lacks a key.
Prints what it read of every slice.
"""
import argparse
import hashlib
import plistlib
import struct
import sys

CPU_NAMES = {0x01000007: "x86_64", 0x0100000C: "arm64"}
FILE_TYPES = {2: "execute", 6: "dylib", 8: "bundle"}
LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB, LC_REEXPORT_DYLIB, LC_LAZY_LOAD_DYLIB = 0xC, 0x80000018, 0x8000001F, 0x20
LC_LOAD_UPWARD_DYLIB = 0x80000023
LC_CODE_SIGNATURE, LC_BUILD_VERSION, LC_VERSION_MIN_MACOSX = 0x1D, 0x32, 0x24
LC_DYLD_INFO, LC_DYLD_INFO_ONLY, LC_DYLD_EXPORTS_TRIE = 0x22, 0x80000022, 0x80000033
PLATFORM_MACOS = 1
CS_SUPERBLOB, CS_CODEDIRECTORY = 0xFADE0CC0, 0xFADE0C02
CS_ADHOC = 0x2
CS_HASHTYPE_SHA256 = 2
SYSTEM_LIBRARY = "/usr/lib/libSystem.B.dylib"
REQUIRED_PLIST_KEYS = ("CFBundleExecutable", "CFBundleIdentifier", "CFBundleName", "CFBundlePackageType",
                       "CFBundleShortVersionString", "CFBundleVersion", "CFBundleInfoDictionaryVersion",
                       "LSMinimumSystemVersion")


def version_text(v):
    text = f"{v >> 16}.{(v >> 8) & 0xFF}"
    return text + (f".{v & 0xFF}" if v & 0xFF else "")


def uleb(data, pos):
    value = shift = 0
    while True:
        byte = data[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, pos


def trie_exports(data, start, size):
    """Every name of the export trie that has terminal information."""
    names, stack, seen = [], [(0, "")], set()
    while stack:
        offset, prefix = stack.pop()
        if offset >= size or offset in seen:
            raise ValueError("export trie points outside itself or loops")
        seen.add(offset)
        pos = start + offset
        terminal, pos = uleb(data, pos)
        if terminal:
            names.append(prefix)
        pos += terminal
        for _ in range(data[pos]):
            pos += 1
            end = data.index(b"\0", pos)
            edge = data[pos:end].decode()
            child, pos = uleb(data, end + 1)
            pos -= 1
            stack.append((child, prefix + edge))
    return sorted(names)


def check_signature(data, dataoff, datasize, faults, arch):
    """The code directory of the signature: ad-hoc, SHA-256, every page hash right."""
    blob = data[dataoff:dataoff + datasize]
    magic, _, count = struct.unpack_from(">III", blob, 0)
    if magic != CS_SUPERBLOB:
        faults.append(f"{arch}: the signature is no superblob")
        return None
    for i in range(count):
        slot, off = struct.unpack_from(">II", blob, 12 + 8 * i)
        if slot != 0:
            continue
        (cd_magic, _, version, flags, hash_off, ident_off, _, n_code, code_limit, hash_size, hash_type, _,
         page_log) = struct.unpack_from(">IIIIIIIIIBBBB", blob, off)
        if cd_magic != CS_CODEDIRECTORY:
            faults.append(f"{arch}: slot 0 holds no code directory")
            return None
        ident = blob[off + ident_off:blob.index(b"\0", off + ident_off)].decode()
        if not flags & CS_ADHOC:
            faults.append(f"{arch}: the signature is not ad-hoc (flags {flags:#x})")
        if hash_type != CS_HASHTYPE_SHA256 or hash_size != 32:
            faults.append(f"{arch}: the signature's hashes are not SHA-256")
            return None
        if code_limit != dataoff:
            faults.append(f"{arch}: the signature covers {code_limit} bytes, the code is {dataoff}")
        page = 1 << page_log
        if n_code != (code_limit + page - 1) // page:
            faults.append(f"{arch}: {n_code} page hashes for {code_limit} bytes")
        bad = 0
        for k in range(n_code):
            want = blob[off + hash_off + 32 * k:off + hash_off + 32 * (k + 1)]
            got = hashlib.sha256(data[k * page:min((k + 1) * page, code_limit)]).digest()
            bad += want != got
        if bad:
            faults.append(f"{arch}: {bad} of {n_code} page hashes do not match the bytes")
        return f"ad-hoc, version {version:#x}, identifier {ident}, {n_code} pages of {page} bytes, hashes checked"
    faults.append(f"{arch}: the signature has no code directory")
    return None


def check_slice(data, arch, args, faults):
    magic, cpu, _, filetype, ncmds, _, _ = struct.unpack_from("<IiIIIII", data, 0)
    if magic != 0xFEEDFACF:
        faults.append(f"{arch}: not a 64-bit Mach-O slice")
        return
    if CPU_NAMES.get(cpu & 0xFFFFFFFF) != arch:
        faults.append(f"{arch}: the slice's own CPU type is {cpu:#x}")
    kind = FILE_TYPES.get(filetype, f"type {filetype}")
    if kind != args.kind:
        faults.append(f"{arch}: file type {kind}, wanted {args.kind}")
    libraries, minos, signature, exports = [], None, None, None
    pos = 32
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", data, pos)
        if cmd in (LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB, LC_REEXPORT_DYLIB, LC_LAZY_LOAD_DYLIB, LC_LOAD_UPWARD_DYLIB):
            name_off = struct.unpack_from("<I", data, pos + 8)[0]
            libraries.append(data[pos + name_off:data.index(b"\0", pos + name_off)].decode())
        elif cmd == LC_BUILD_VERSION:
            platform, minos_raw = struct.unpack_from("<II", data, pos + 8)
            if platform != PLATFORM_MACOS:
                faults.append(f"{arch}: built for platform {platform}, not macOS")
            minos = minos_raw
        elif cmd == LC_VERSION_MIN_MACOSX:
            minos = struct.unpack_from("<I", data, pos + 8)[0]
        elif cmd == LC_CODE_SIGNATURE:
            dataoff, datasize = struct.unpack_from("<II", data, pos + 8)
            signature = check_signature(data, dataoff, datasize, faults, arch)
        elif cmd in (LC_DYLD_INFO, LC_DYLD_INFO_ONLY):
            export_off, export_size = struct.unpack_from("<II", data, pos + 40)
            exports = trie_exports(data, export_off, export_size) if export_size else []
        elif cmd == LC_DYLD_EXPORTS_TRIE:
            export_off, export_size = struct.unpack_from("<II", data, pos + 8)
            exports = trie_exports(data, export_off, export_size)
        pos += size
    if minos is None:
        faults.append(f"{arch}: no minimum macOS version")
    elif minos > 0x0B0000:
        faults.append(f"{arch}: needs macOS {version_text(minos)}, above 11.0")
    others = [lib for lib in libraries if lib != SYSTEM_LIBRARY]
    if others or SYSTEM_LIBRARY not in libraries:
        faults.append(f"{arch}: imports {', '.join(libraries) or 'nothing'}; only {SYSTEM_LIBRARY} is allowed")
    if args.exports is not None:
        wanted = sorted(args.exports.split(","))
        if exports != wanted:
            faults.append(f"{arch}: exports {', '.join(exports or []) or 'nothing'}; wanted {', '.join(wanted)}")
    if signature is None and arch == "arm64" and not any(f.startswith("arm64: the signature") for f in faults):
        faults.append("arm64: no code signature (Apple Silicon refuses unsigned code)")
    print(f"  {arch}: {kind}, {len(data)} bytes, macOS {version_text(minos) if minos else '?'}+, "
          f"imports {', '.join(libraries)}")
    if exports is not None and args.exports is not None:
        print(f"  {arch}: exports {', '.join(exports)}")
    print(f"  {arch}: signature: {signature or 'none'}")


def check_plist(path, executable, version, faults):
    try:
        with open(path, "rb") as f:
            plist = plistlib.load(f)
    except Exception as e:  # any parse failure is a fault of the file
        faults.append(f"Info.plist does not parse: {e}")
        return
    missing = [k for k in REQUIRED_PLIST_KEYS if k not in plist]
    if missing:
        faults.append(f"Info.plist lacks {', '.join(missing)}")
    if plist.get("CFBundlePackageType") != "BNDL":
        faults.append(f"Info.plist: package type {plist.get('CFBundlePackageType')}, wanted BNDL")
    if plist.get("CFBundleExecutable") != executable:
        faults.append(f"Info.plist names the executable {plist.get('CFBundleExecutable')}, the file is {executable}")
    for key in ("CFBundleShortVersionString", "CFBundleVersion"):
        if key in plist and plist[key] != version:
            faults.append(f"Info.plist: {key} {plist[key]}, the release is {version}")
    if "LSMinimumSystemVersion" in plist and plist["LSMinimumSystemVersion"] != "11.0":
        faults.append(f"Info.plist: LSMinimumSystemVersion {plist['LSMinimumSystemVersion']}, wanted 11.0")
    print(f"  Info.plist: {plist.get('CFBundleIdentifier')} {plist.get('CFBundleShortVersionString')}, "
          f"{len(plist)} keys")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("file")
    parser.add_argument("--kind", required=True, choices=["bundle", "execute"])
    parser.add_argument("--exports")
    parser.add_argument("--plist")
    parser.add_argument("--version")
    args = parser.parse_args()
    with open(args.file, "rb") as f:
        data = f.read()
    faults = []
    print(f"{args.file}:")
    try:
        if struct.unpack_from(">I", data, 0)[0] != 0xCAFEBABE:
            faults.append("not a universal file")
            arches = {}
        else:
            count = struct.unpack_from(">I", data, 4)[0]
            arches = {}
            for i in range(count):
                cpu, _, offset, size, _ = struct.unpack_from(">IIIII", data, 8 + 20 * i)
                arches[CPU_NAMES.get(cpu, f"cpu {cpu:#x}")] = data[offset:offset + size]
            if sorted(arches) != ["arm64", "x86_64"]:
                faults.append(f"architectures {', '.join(sorted(arches))}; wanted arm64, x86_64")
        for arch, piece in arches.items():
            if arch in CPU_NAMES.values():
                check_slice(piece, arch, args, faults)
        if args.plist:
            check_plist(args.plist, args.file.rsplit("/", 1)[-1], args.version, faults)
    except (struct.error, ValueError, IndexError, UnicodeDecodeError) as e:
        faults.append(f"the file is cut short or malformed ({e})")
    for fault in faults:
        print(f"FAULT {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
