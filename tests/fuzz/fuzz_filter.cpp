// The numeric filter on any UTF-16 text, lone surrogate halves included, in
// any mode and with the caret anywhere: FilteredNumText equals the plain
// in-place scan, and FilterNumText on a text box leaves that text, the caret
// where the reference puts it, and runs the box's change handler once for a
// changed text and not at all for an unchanged one.
//
// Input: two bytes of mode (int16, little-endian), two bytes of caret
// position (taken modulo the text length + 1), then UTF-16LE code units.

#include "common/mdl_com.h"
#include "common/text_box.h"
#include "tests/support/reference_filter.h"

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

using namespace vellox;

namespace {

QString hexUnits(const QString& text)
{
    QString out;
    for (QChar c : text)
        out += QString::number(c.unicode(), 16).rightJustified(4, u'0') + u' ';
    return out.trimmed();
}

[[noreturn]] void fail(const char* what, qint16 mode, const QString& text, const QString& got,
                       const QString& expected)
{
    std::fprintf(stderr, "%s: mode %d, text [%s]\n  got      [%s]\n  expected [%s]\n", what,
                 int(mode), qPrintable(hexUnits(text)), qPrintable(hexUnits(got)),
                 qPrintable(hexUnits(expected)));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The box needs a GUI application; without a display it runs offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    // The first box loads the fonts, which the font library keeps in caches
    // that the leak check cannot follow; load them before the first input.
    TextBox warm;
    warm.setText(u"1"_s);
    warm.setCursorPosition(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    qint16 mode;
    std::memcpy(&mode, data, 2);
    const unsigned caretSeed = data[2] | (unsigned(data[3]) << 8);
    data += 4;
    size -= 4;

    QString text;
    text.reserve(qsizetype(size / 2));
    for (size_t k = 0; k + 1 < size; k += 2)
        text.append(QChar(char16_t(data[k] | (data[k + 1] << 8))));

    const QString expected = testing::referenceFilter(text, mode);
    const QString filtered = MdlCom::FilteredNumText(text, mode);
    if (filtered != expected)
        fail("FilteredNumText differs from the reference", mode, text, filtered, expected);

    // The box holds at most 32,767 units; the inputs stay well below.
    TextBox box;
    box.setText(text);
    if (box.text() != text)
        fail("the box did not take the text", mode, text, box.text(), text);
    const int caret = int(caretSeed % unsigned(text.size() + 1));
    box.setCursorPosition(caret);

    int handlerRuns = 0;
    QObject::connect(&box, &QLineEdit::textChanged, &box, [&] {
        ++handlerRuns;
        MdlCom::FilterNumText(&box, mode);
    });
    MdlCom::FilterNumText(&box, mode);

    if (box.text() != expected)
        fail("FilterNumText left another text", mode, text, box.text(), expected);
    const int expectedCaret = testing::referenceCaret(text, expected, caret);
    if (box.cursorPosition() != expectedCaret) {
        std::fprintf(stderr, "caret at %d, expected %d (was %d)\n", box.cursorPosition(),
                     expectedCaret, caret);
        fail("FilterNumText moved the caret elsewhere", mode, text, box.text(), expected);
    }
    const int expectedRuns = expected == text ? 0 : 1;
    if (handlerRuns != expectedRuns) {
        std::fprintf(stderr, "change handler ran %d times, expected %d\n", handlerRuns,
                     expectedRuns);
        fail("the change cycle did not end after one nested run", mode, text, box.text(),
             expected);
    }
    return 0;
}
