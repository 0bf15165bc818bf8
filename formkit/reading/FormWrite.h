// FormWrite.h — writes a tree of objects and properties as the canonical text of a form description.
#pragma once

#include "FormText.h"

#include <QByteArray>

namespace formkit {

// The canonical text of `form`, which ReadFormText reads back to the same tree (SameForm):
// - one header, property or `end` a line, indented two spaces a level, every line (the last too) ending with
//   the root's line break; an object's properties come before its children;
// - headers as `object Name: Class` (or `inherited`, `inline`), properties as `Path = value`;
// - integers in decimal; floats in the shortest form that reads back to the same number, with a decimal point or
//   an exponent; identifiers as in the tree; sets as `[a, b]` or `[]`;
// - strings in quotes with a quote doubled, as code page 932, except characters below 32, 127 and characters
//   code page 932 has no form for, which are written as `#code`; the empty string as `''`; at most 64 bytes of a
//   string a line, the line ending in ` +` and the string going on on the next line two spaces past the property;
// - binary data as `{}`, or `{` and then lines of 64 upper-case hex digits (the last may be shorter) two spaces
//   past the property, `}` directly after the last digit;
// - string lists as `()`, or `(` and then each item on lines of its own two spaces past the property, `)` directly
//   after the last item.
// The names, classes, paths, identifiers and set items of `form` must be spelt as the reader accepts them.
QByteArray WriteFormText(const FormObject& form);

// Whether two trees describe the same form: the same objects, properties and values in the same order. The
// lines they were read from and the line break do not count.
bool SameForm(const FormObject& a, const FormObject& b);

} // namespace formkit
