#!/usr/bin/env python3
"""Checks form descriptions (.dfm) the way the program reads them, and that they are in canonical form.

Usage: check_forms.py [--fix] FILE...

Exit status: 0 every file is canonical; 1 some file is readable but not canonical (rewritten with --fix);
2 some file is malformed or cannot be read (the program would refuse it), or the command line is wrong.

Canonical form: one object header, property or `end` per line; two spaces of indentation per level; `object`,
`inherited`, `inline` and `end` in lower case; `Name: Class`; `Path = value` with one space around `=`;
sets as `[a, b]`; binary data as `{` then upper-case hex lines of 64 digits (the last may be shorter) indented
two spaces past the property, the `}` directly after the last digit; a string continued with ` +` at the end
of a line, its next part on the next line two spaces past the property; string lists as `(` then one item per
line two spaces past the property and `)` after the last item; no trailing blanks, no blank lines, every line
ending with the file's first line break (CR LF, LF or CR). Numbers, names and the spelling of each string
part ('', #codes) are kept as written. Quoted bytes are code page 932.
"""

import argparse
import difflib
import sys

MAX_BYTES = 16 * 1024 * 1024
MAX_DEPTH = 32
MAX_ENTRIES = 100000  # objects, properties and set or list items
END = -1
KEYWORDS = ('object', 'inherited', 'inline', 'end')
# Python's cp932 codec gives these for the single bytes 0x80, 0xA0 and 0xFD-0xFF, which the program's
# converter (and so the program) refuses.
NOT_CP932 = set('\x80\uf8f0\uf8f1\uf8f2\uf8f3')


class FormError(Exception):
    def __init__(self, line, what):
        super().__init__(what)
        self.line = line
        self.what = what


def is_digit(c):
    return 0x30 <= c <= 0x39


def is_ident_start(c):
    return 0x41 <= c <= 0x5A or 0x61 <= c <= 0x7A or c == 0x5F


def is_ident_char(c):
    return is_ident_start(c) or is_digit(c)


def is_hex(c):
    return is_digit(c) or 0x41 <= c <= 0x46 or 0x61 <= c <= 0x66


def describe(c):
    if c == END:
        return 'the end of the text'
    if c in (0x0A, 0x0D):
        return 'the end of the line'
    if c == 0x20:
        return 'a space'
    if c == 0x09:
        return 'a tab'
    if 0x20 < c < 0x7F:
        return "'%s'" % chr(c)
    return 'byte 0x%02X' % c


class Obj:
    def __init__(self, keyword, name, cls, line):
        self.keyword, self.name, self.cls, self.line = keyword, name, cls, line
        self.items = []  # Obj and Prop, in file order


class Prop:
    def __init__(self, path, kind, value, line):
        # kind: 'scalar' (bytes as written), 'string' (list of runs), 'set' (list of names),
        # 'binary' (bytes), 'list' (list of strings, each a list of runs)
        self.path, self.kind, self.value, self.line = path, kind, value, line


class Reader:
    """The program's grammar, keeping what canonical output needs. Raises FormError."""

    def __init__(self, data):
        self.d = data
        self.p = 0
        self.line = 1
        self.entries = 0

    def count_entry(self, line):
        self.entries += 1
        if self.entries > MAX_ENTRIES:
            raise FormError(line, 'the form description has more than %d objects, properties and items' % MAX_ENTRIES)

    def peek(self):
        return self.d[self.p] if self.p < len(self.d) else END

    def at_break(self):
        return self.peek() in (0x0A, 0x0D)

    def skip_break(self):
        if self.peek() == 0x0D:
            self.p += 1
        if self.peek() == 0x0A:
            self.p += 1
        self.line += 1

    def skip_spaces(self):
        while self.peek() in (0x20, 0x09):
            self.p += 1

    def skip_blank(self):
        while True:
            self.skip_spaces()
            if not self.at_break():
                return
            self.skip_break()

    def at_line_end(self):
        self.skip_spaces()
        return self.peek() == END or self.at_break()

    def expect_line_end(self, after):
        if not self.at_line_end():
            raise FormError(self.line, 'unexpected %s after %s' % (describe(self.peek()), after))

    def ident(self):
        if not is_ident_start(self.peek()):
            return b''
        start = self.p
        while is_ident_char(self.peek()):
            self.p += 1
        return self.d[start:self.p]

    def dotted(self, name):
        while self.peek() == 0x2E:
            self.p += 1
            part = self.ident()
            if not part:
                raise FormError(self.line, "expected a name after '%s.' but found %s"
                                % (name.decode(), describe(self.peek())))
            name += b'.' + part
        return name

    def document(self):
        if len(self.d) > MAX_BYTES:
            raise FormError(1, 'the form description is larger than 16 MiB')
        self.skip_blank()
        if self.peek() == END:
            raise FormError(1, 'the form description is empty')
        root = self.object(1)
        self.skip_blank()
        if self.peek() != END:
            raise FormError(self.line, "unexpected text after the final 'end'")
        return root

    def object(self, depth):
        line = self.line
        word = self.ident()
        keyword = word.decode().lower()
        if keyword not in KEYWORDS[:3]:
            found = "'%s'" % word.decode() if word else describe(self.peek())
            raise FormError(line, "expected 'object', 'inherited' or 'inline' but found %s" % found)
        if depth > MAX_DEPTH:
            raise FormError(line, 'objects are nested more than %d levels deep' % MAX_DEPTH)
        self.count_entry(line)
        self.skip_spaces()
        name = self.ident()
        self.skip_spaces()
        if not name or self.peek() != 0x3A:
            raise FormError(line, "expected 'Name: Class' after '%s'" % word.decode())
        self.p += 1
        self.skip_spaces()
        cls = self.ident()
        if not cls:
            raise FormError(line, "expected a class name after '%s:' but found %s"
                            % (name.decode(), describe(self.peek())))
        self.expect_line_end("the class name '%s'" % cls.decode())
        obj = Obj(keyword, name, cls, line)
        while True:
            self.skip_blank()
            if self.peek() == END:
                raise FormError(self.line, "missing 'end' of object '%s' begun on line %d" % (name.decode(), line))
            start, item_line = self.p, self.line
            first = self.ident()
            if not first:
                raise FormError(self.line, "expected a property, an object or 'end' but found %s"
                                % describe(self.peek()))
            is_dotted = self.peek() == 0x2E
            self.skip_spaces()
            word = '' if is_dotted or self.peek() == 0x3D else first.decode().lower()
            if word == 'end':
                self.expect_line_end("'%s'" % first.decode())
                return obj
            if word in KEYWORDS:
                self.p = start
                obj.items.append(self.object(depth + 1))
                continue
            obj.items.append(self.prop(first, item_line))

    def prop(self, first, line):
        self.count_entry(line)
        path = self.dotted(first)
        self.skip_spaces()
        if self.peek() != 0x3D:
            raise FormError(self.line, "expected '=' after '%s' but found %s" % (path.decode(), describe(self.peek())))
        self.p += 1
        if self.at_line_end():
            raise FormError(self.line, "missing value for '%s'" % path.decode())
        c = self.peek()
        if c in (0x27, 0x23):
            prop = Prop(path, 'string', self.string(), line)
        elif c == 0x5B:
            prop = Prop(path, 'set', self.set(), line)
        elif c == 0x7B:
            prop = Prop(path, 'binary', self.binary(), line)
        elif c == 0x28:
            prop = Prop(path, 'list', self.string_list(), line)
        elif c == 0x3C:
            raise FormError(self.line, "item collections ('<' ... '>') are not supported")
        elif c in (0x2D, 0x2B, 0x24) or is_digit(c):
            prop = Prop(path, 'scalar', self.number(), line)
        elif is_ident_start(c):
            prop = Prop(path, 'scalar', self.dotted(self.ident()), line)
        else:
            raise FormError(self.line, "expected a value for '%s' but found %s" % (path.decode(), describe(c)))
        self.expect_line_end("the value of '%s'" % path.decode())
        return prop

    def digits(self):
        while is_digit(self.peek()):
            self.p += 1

    def number(self):
        start, line = self.p, self.line
        if self.peek() in (0x2D, 0x2B):
            self.p += 1
        if self.peek() == 0x24:
            self.p += 1
            count = 0
            while is_hex(self.peek()):
                count += 1
                if count > 16:
                    raise FormError(line, 'the hexadecimal number has more than 16 digits')
                self.p += 1
            if count == 0:
                raise FormError(line, "expected hexadecimal digits after '$' but found %s" % describe(self.peek()))
        else:
            if not is_digit(self.peek()):
                raise FormError(line, 'expected a digit after the sign but found %s' % describe(self.peek()))
            is_float = False
            self.digits()
            if self.peek() == 0x2E:
                is_float = True
                self.p += 1
                if not is_digit(self.peek()):
                    raise FormError(line, 'expected a digit after the decimal point but found %s'
                                    % describe(self.peek()))
                self.digits()
            if self.peek() in (0x45, 0x65):
                is_float = True
                self.p += 1
                if self.peek() in (0x2D, 0x2B):
                    self.p += 1
                if not is_digit(self.peek()):
                    raise FormError(line, 'expected a digit in the exponent but found %s' % describe(self.peek()))
                self.digits()
            token = self.d[start:self.p]
            if is_float:
                # Overflow, and underflow of a non-zero number to zero, are refused.
                value = float(token)
                mantissa = token.lower().split(b'e')[0]
                if value in (float('inf'), float('-inf')) or (value == 0 and mantissa.strip(b'+-0.')):
                    raise FormError(line, 'the number is out of range')
            elif not -2 ** 63 <= int(token) < 2 ** 63:
                raise FormError(line, 'the integer is out of range')
        if is_ident_char(self.peek()) or self.peek() in (0x2E, 0x24):
            raise FormError(line, 'unexpected %s in a number' % describe(self.peek()))
        return self.d[start:self.p]

    def string(self):
        runs = []
        while True:
            if self.peek() not in (0x27, 0x23):
                raise FormError(self.line, "expected a string after '+' but found %s" % describe(self.peek()))
            start = self.p
            while self.peek() in (0x27, 0x23):
                if self.peek() == 0x27:
                    self.quoted()
                else:
                    self.char_code()
            runs.append(self.d[start:self.p])
            after = self.p
            self.skip_spaces()
            if self.peek() != 0x2B:
                self.p = after
                return runs
            self.p += 1
            self.skip_blank()

    def quoted(self):
        line = self.line
        self.p += 1
        raw = bytearray()
        while True:
            c = self.peek()
            if c in (END, 0x0A, 0x0D):
                raise FormError(line, 'unterminated string')
            self.p += 1
            if c == 0x27:
                if self.peek() != 0x27:
                    break
                self.p += 1
            raw.append(c)
        try:
            text = bytes(raw).decode('cp932')
        except UnicodeDecodeError:
            text = None
        if text is None or NOT_CP932.intersection(text):
            raise FormError(line, 'the string is not valid code page 932 text')

    def char_code(self):
        line = self.line
        self.p += 1
        if not is_digit(self.peek()):
            raise FormError(line, "expected a decimal character code after '#' but found %s" % describe(self.peek()))
        code = 0
        while is_digit(self.peek()):
            code = code * 10 + self.peek() - 0x30
            if code > 0x10FFFF:
                raise FormError(line, 'the character code is above #1114111')
            self.p += 1
        if 0xD800 <= code <= 0xDFFF:
            raise FormError(line, 'the character code #%d is a surrogate, not a character' % code)

    def set(self):
        line = self.line
        self.p += 1
        names = []
        self.skip_spaces()
        if self.peek() == 0x5D:
            self.p += 1
            return names
        while True:
            self.skip_spaces()
            if self.peek() == END or self.at_break():
                raise FormError(line, "unterminated set (missing ']')")
            name = self.ident()
            if not name:
                raise FormError(line, 'expected a name in the set but found %s' % describe(self.peek()))
            self.count_entry(line)
            names.append(name)
            self.skip_spaces()
            if self.peek() == 0x2C:
                self.p += 1
                continue
            if self.peek() == 0x5D:
                self.p += 1
                return names
            if self.peek() == END or self.at_break():
                raise FormError(line, "unterminated set (missing ']')")
            raise FormError(line, "expected ',' or ']' in the set but found %s" % describe(self.peek()))

    def binary(self):
        line = self.line
        self.p += 1
        digits = bytearray()
        run = 0
        while True:
            c = self.peek()
            if c != END and is_hex(c):
                digits.append(c)
                run += 1
                self.p += 1
                continue
            if run % 2:
                raise FormError(self.line, 'odd number of hex digits in binary data')
            run = 0
            if c == 0x7D:
                self.p += 1
                return bytes.fromhex(digits.decode())
            if c in (0x20, 0x09):
                self.p += 1
            elif c in (0x0A, 0x0D):
                self.skip_break()
            elif c == END:
                raise FormError(line, "unterminated binary data (missing '}')")
            else:
                raise FormError(self.line, 'unexpected %s in binary data begun on line %d' % (describe(c), line))

    def string_list(self):
        line = self.line
        self.p += 1
        items = []
        while True:
            self.skip_blank()
            c = self.peek()
            if c == 0x29:
                self.p += 1
                return items
            if c in (0x27, 0x23):
                self.count_entry(self.line)
                items.append(self.string())
                continue
            if c == END:
                raise FormError(line, "unterminated string list (missing ')')")
            raise FormError(self.line, "expected a string or ')' in the string list begun on line %d but found %s"
                            % (line, describe(c)))


def emit_runs(runs, first_prefix, indent, last_suffix, out):
    """A string: its first run after first_prefix, each further run on its own line at indent."""
    for i, run in enumerate(runs):
        line = (first_prefix if i == 0 else indent) + run
        out.append(line + (b' +' if i < len(runs) - 1 else last_suffix))


def emit_prop(prop, depth, out):
    indent = b'  ' * depth
    more = indent + b'  '
    head = indent + prop.path + b' = '
    if prop.kind == 'scalar':
        out.append(head + prop.value)
    elif prop.kind == 'string':
        emit_runs(prop.value, head, more, b'', out)
    elif prop.kind == 'set':
        out.append(head + b'[' + b', '.join(prop.value) + b']')
    elif prop.kind == 'binary':
        digits = prop.value.hex().upper().encode()
        if not digits:
            out.append(head + b'{}')
            return
        out.append(head + b'{')
        chunks = [digits[i:i + 64] for i in range(0, len(digits), 64)]
        for i, chunk in enumerate(chunks):
            out.append(more + chunk + (b'}' if i == len(chunks) - 1 else b''))
    else:
        if not prop.value:
            out.append(head + b'()')
            return
        out.append(head + b'(')
        for i, runs in enumerate(prop.value):
            emit_runs(runs, more, more + b'  ', b')' if i == len(prop.value) - 1 else b'', out)


def emit_object(obj, depth, out):
    indent = b'  ' * depth
    out.append(indent + obj.keyword.encode() + b' ' + obj.name + b': ' + obj.cls)
    for item in obj.items:
        if isinstance(item, Obj):
            emit_object(item, depth + 1, out)
        else:
            emit_prop(item, depth + 1, out)
    out.append(indent + b'end')


def canonical(data):
    """The canonical text of a readable form description; raises FormError otherwise."""
    root = Reader(data).document()
    lines = []
    emit_object(root, 0, lines)
    cr, lf = data.find(b'\r'), data.find(b'\n')
    if cr >= 0 and (lf < 0 or cr < lf):
        newline = b'\r\n' if lf == cr + 1 else b'\r'
    else:
        newline = b'\n'
    return newline.join(lines) + newline


def show(lines):
    if not lines:
        return 'nothing'
    text = ' / '.join(repr(line.decode('cp932', 'replace')) for line in lines[:3])
    return text + (' / ...' if len(lines) > 3 else '')


def check(path, fix):
    """0, 1 or 2 as in the exit status; messages go to stderr."""
    try:
        with open(path, 'rb') as f:
            data = f.read(MAX_BYTES + 1)
    except OSError as e:
        print('%s: cannot read: %s' % (path, e.strerror), file=sys.stderr)
        return 2
    try:
        expected = canonical(data)
    except FormError as e:
        print('%s:%d: %s' % (path, e.line, e.what), file=sys.stderr)
        return 2
    if data == expected:
        return 0
    found_lines, expected_lines = data.splitlines(keepends=True), expected.splitlines(keepends=True)
    matcher = difflib.SequenceMatcher(None, found_lines, expected_lines, autojunk=False)
    reported = 0
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        if tag == 'equal':
            continue
        if reported == 10:
            print('%s: more differences follow' % path, file=sys.stderr)
            break
        print('%s:%d: not in canonical form: found %s, expected %s'
              % (path, i1 + 1, show(found_lines[i1:i2]), show(expected_lines[j1:j2])), file=sys.stderr)
        reported += 1
    if fix:
        with open(path, 'wb') as f:
            f.write(expected)
        print('%s: rewritten in canonical form' % path, file=sys.stderr)
    return 1


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--fix', action='store_true', help='rewrite readable files in canonical form')
    parser.add_argument('files', nargs='+', metavar='FILE')
    args = parser.parse_args(argv)
    return max(check(path, args.fix) for path in args.files)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
