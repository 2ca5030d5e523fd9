#!/usr/bin/env python3
"""make-msi.py WXS FOLDER ICON VERSION OUTPUT: the MSI package of FOLDER, built with wixl.

Every file of FOLDER becomes a component of its own (the rule of Windows Installer for program
files) in INSTALLDIR and its sub-folders, gathered in the component group ProgramFiles. A
component's GUID follows from its path and the product code from the version, so the same
folder gives the same package.

wixl writes the database in no code page, which has no room for Cyrillic: names would come
out empty. So wixl is given ASCII stand-ins for them, and the real names are written into the
tables afterwards, once the database is set to code page 1251 (msibuild converts them)."""

import hashlib
import os
import re
import shutil
import subprocess
import struct
import sys
import tempfile
import time
import uuid
import xml.etree.ElementTree as ET

NAMESPACE = uuid.UUID("3b1f0c52-6f0e-4d4f-9a1e-5c2d7f4e8a10")
WIX = "http://schemas.microsoft.com/wix/2006/wi"
ET.register_namespace("", WIX)


def files_fragment(folder):
    """The wixl fragment of every file in folder."""
    root = ET.Element("{%s}Wix" % WIX)
    fragment = ET.SubElement(root, "{%s}Fragment" % WIX)
    top = ET.SubElement(fragment, "{%s}DirectoryRef" % WIX, Id="INSTALLDIR")
    group = ET.SubElement(fragment, "{%s}ComponentGroup" % WIX, Id="ProgramFiles")
    base = os.path.basename(folder.rstrip("/"))

    def walk(path, relative, parent):
        for name in sorted(os.listdir(path)):
            rel = relative + "/" + name if relative else name
            key = uuid.uuid5(NAMESPACE, rel.lower())
            ident = key.hex[:16]
            if os.path.isdir(os.path.join(path, name)):
                d = ET.SubElement(parent, "{%s}Directory" % WIX, Id="d" + ident, Name=name)
                walk(os.path.join(path, name), rel, d)
                continue
            c = ET.SubElement(parent, "{%s}Component" % WIX, Id="c" + ident, Guid=str(key),
                              Win64="yes")
            ET.SubElement(c, "{%s}File" % WIX, Id="f" + ident, Name=name,
                          Source=base + "/" + rel, KeyPath="yes")
            ET.SubElement(group, "{%s}ComponentRef" % WIX, Id="c" + ident)

    walk(folder, "", top)
    return ET.ElementTree(root)


def move_shortcuts(product, files):
    """wixl makes a shortcut only inside a File element: one naming its file by File="NAME"
    is moved into that file's element (and pointed at the file afterwards: wixl would
    advertise it). One with a Target of its own (not a file of the
    package) is taken out, to be added to the table afterwards. Returns both kinds, as
    (None, file id, shortcut) and (component, directory, shortcut)."""
    by_name = {f.get("Name"): f for f in files.iter("{%s}File" % WIX)}
    others = []
    for ref in product.iter("{%s}DirectoryRef" % WIX):
        for component in ref.findall("{%s}Component" % WIX):
            for s in list(component.findall("{%s}Shortcut" % WIX)):
                component.remove(s)
                if s.get("File") is not None:
                    f = by_name[s.attrib.pop("File")]
                    f.append(s)
                    others.append((None, f.get("Id"), s))
                else:
                    others.append((component.get("Id"), ref.get("Id"), s))
    return others


def stand_ins(trees):
    """Replaces every attribute value with a letter outside ASCII by a stand-in; returns the
    stand-ins and their values. The summary information (Package) keeps its own text."""
    values = {}
    for tree in trees:
        for element in tree.iter():
            if element.tag == "{%s}Package" % WIX:
                continue
            for name, value in element.attrib.items():
                if name == "Source" or all(ord(ch) < 128 for ch in value):
                    continue
                stand_in = values.setdefault(value, "lmpsub%d" % len(values))
                element.set(name, stand_in)
    return {stand_in: value for value, stand_in in values.items()}


def export(msi, table):
    text = subprocess.run(["msiinfo", "export", msi, table], check=True, capture_output=True,
                          text=True, encoding="utf-8").stdout
    return [line.split("\t") for line in text.splitlines() if line]


def quote(text):
    return "'" + text.replace("'", "''") + "'"


def main():
    wxs, folder, icon, version, output = sys.argv[1:]
    output = os.path.abspath(output)
    product = ET.parse(wxs)
    files = files_fragment(folder)
    others = move_shortcuts(product, files)
    names = stand_ins([product, files])
    pattern = re.compile("|".join(sorted(names, key=len, reverse=True)))
    product_code = uuid.uuid5(NAMESPACE, "product " + version)
    # The package code names this very package: it follows from the files and the version.
    digest = hashlib.sha256(version.encode())
    for path in sorted(p for p, _ in walk_files(folder)):
        digest.update(path.encode() + b"\0")
        with open(os.path.join(folder, path), "rb") as f:
            digest.update(f.read())
    package_code = uuid.UUID(bytes=digest.digest()[:16], version=4)
    size_kb = sum(os.path.getsize(os.path.join(folder, p)) for p, _ in walk_files(folder)) // 1024
    begin = int(time.time())
    with tempfile.TemporaryDirectory() as work:
        product.write(os.path.join(work, "product.wxs"), encoding="utf-8", xml_declaration=True)
        files.write(os.path.join(work, "files.wxs"), encoding="utf-8", xml_declaration=True)
        # wixl takes sources by relative paths only.
        os.symlink(os.path.abspath(folder), os.path.join(work, os.path.basename(folder.rstrip("/"))))
        shutil.copyfile(icon, os.path.join(work, "lampomer.ico"))
        if os.path.exists(output):
            os.remove(output)
        subprocess.run(["wixl", "-a", "x64", "-D", "Version=" + version,
                        "-D", "ProductCode=" + str(product_code),
                        "-D", "PackageCode=" + str(package_code), "-D", "Icon=lampomer.ico", "-D", "SizeKB=%d" % size_kb,
                        "-o", output, os.path.join(work, "product.wxs"),
                        os.path.join(work, "files.wxs")],
                       check=True, cwd=work)
        with open(os.path.join(work, "_ForceCodepage.idt"), "w", newline="") as f:
            f.write("\r\n\r\n1251\t_ForceCodepage\r\n")
        subprocess.run(["msibuild", output, "-i", os.path.join(work, "_ForceCodepage.idt")],
                       check=True)
        tables = subprocess.run(["msiinfo", "tables", output], check=True, text=True,
                                capture_output=True).stdout.split()
        queries = []
        for table in tables:
            if table.startswith("_"):
                continue
            rows = export(output, table)
            if len(rows) < 4:
                continue
            columns, keys = rows[0], rows[2][1:]
            for row in rows[3:]:
                changed = {c: pattern.sub(lambda m: names[m.group(0)], v)
                           for c, v in zip(columns, row) if pattern.search(v)}
                if not changed:
                    continue
                if any(k in changed for k in keys):
                    sys.exit("make-msi: a key of %s holds a name outside ASCII" % table)
                where = " AND ".join("`%s`=%s" % (k, quote(row[columns.index(k)])) for k in keys)
                sets = ", ".join("`%s`=%s" % (c, quote(v)) for c, v in changed.items())
                queries.append("UPDATE `%s` SET %s WHERE %s" % (table, sets, where))
        for component, directory, s in others:
            if component is None:
                queries.append("UPDATE `Shortcut` SET `Target`='[#%s]' WHERE `Shortcut`=%s"
                               % (directory, quote(s.get("Id"))))
                continue
            queries.append(
                "INSERT INTO `Shortcut` (`Shortcut`, `Directory_`, `Name`, `Component_`, "
                "`Target`, `Arguments`) VALUES (%s, %s, %s, %s, %s, %s)"
                % tuple(quote(v) for v in (s.get("Id"), directory, s.get("Name"), component,
                                           s.get("Target"), s.get("Arguments", ""))))
        for query in queries:
            subprocess.run(["msibuild", output, "-q", query], check=True)
    fix_summary(output, begin, int(time.time()), package_code)


def walk_files(folder):
    for root, _, names in os.walk(folder):
        for name in names:
            yield os.path.relpath(os.path.join(root, name), folder), name


def filetime(seconds):
    return struct.pack("<Q", (seconds + 11644473600) * 10000000)


def fix_summary(msi, begin, end, package_code):
    """wixl gives the summary information a random package code and the time of the build:
    they become the package code of these files and SOURCE_DATE_EPOCH, written over the old
    ones in place (the same length)."""
    info = subprocess.run(["msiinfo", "suminfo", msi], check=True, capture_output=True,
                          text=True).stdout
    random_code = re.search(r"Revision number \(UUID\): (\{[0-9A-F-]{36}\})", info).group(1)
    stamp = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    with open(msi, "r+b") as f:
        data = bytearray(f.read())
        old = random_code.encode()
        at = data.find(old)
        if at == -1 or data.find(old, at + 1) != -1:
            sys.exit("make-msi: the package code is not once in " + msi)
        data[at:at + len(old)] = ("{%s}" % str(package_code).upper()).encode()
        for seconds in range(begin - 1, end + 2) if stamp else ():
            old = filetime(seconds)
            at = data.find(old)
            while at != -1:
                data[at:at + 8] = filetime(stamp)
                at = data.find(old, at + 8)
        f.seek(0)
        f.write(data)


main()
