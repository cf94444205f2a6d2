// The files that describe the two programs to Windows and to the Linux desktop:
// the generated version resources, the menu entries, the AppStream metainfo and
// the icon in both of its forms.

#include "common/look.h"

#include <QFile>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>

namespace {

// Files kept by hand (the desktop entries and vellox.svg) are looked up under the source folder,
// and generated ones (the .rc files, the metainfo and the PNGs) under the binary folder. The build
// has to define both macros as string literals, because QStringLiteral accepts nothing else.
const QString kSourceDir = QStringLiteral(VELLOX_PACKAGING_SOURCE_DIR);
const QString kBinaryDir = QStringLiteral(VELLOX_PACKAGING_BINARY_DIR);
// Both programs share this one icon name: the desktop entries and the metainfo of each must carry
// it, and the PNG files are named after it.
const QString kIconName = QStringLiteral("io.github.vellox.Vellox");

// A file that cannot be opened gives the same empty string as an empty file, so callers check for
// emptiness and report it as a missing file.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The keys of the [Desktop Entry] group, as the desktop entry format has them:
// one key=value a line, "#" comments, localized keys written Key[lang].
QMap<QString, QString> desktopEntryKeys(const QString& text)
{
    QMap<QString, QString> keys;
    // Keys count only while this is true. Any other group header turns it off again, so a Name= in
    // a later group cannot replace the one of the main entry.
    bool inEntry = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // The header is compared as a whole line; with a trailing space or carriage return it
            // would not match, and its keys would be passed over.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // Splitting at the first "=" keeps later ones in the value: "A=b=c" gives key "A" and
        // value "b=c". A line with no "=" (-1) or with nothing before it (0) is dropped, and of
        // two equal keys the last one wins.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inEntry && eq > 0)
            keys.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return keys;
}

// One character is enough: hiragana or katakana, a CJK ideograph, or a full-width or half-width
// form. Empty text gives false, so a missing translation fails the same check as an untranslated
// one.
bool hasJapanese(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

// What readMetainfo found. An element that is absent leaves its field empty or false, and a
// non-empty error means that the other fields may be incomplete, so it has to be checked first.
struct Metainfo {
    QString id, name, summary, summaryJa, launchable, launchableType, icon, binary;
    QString metadataLicense, projectLicense;
    QString homepage, developerId, developerName;
    // Every direct child of <component> in file order, including those whose content is not read,
    // so that a test can also assert that an element is absent.
    QStringList componentTags;
    QStringList releaseVersions, releaseDates;
    bool contentRating = false;
    bool descriptionJa = false;
    QString error;
};

// Walks the XML with a stack of the open element names, because the same tag means different
// things under different parents: <name> under <component> is the program's, under <developer> the
// developer's. Each start tag pushes one name, and its end tag must pop exactly one, whether the
// loop meets that end tag or readElementText() does.
Metainfo readMetainfo(const QString& path)
{
    Metainfo m;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m.error = QStringLiteral("cannot open ") + path;
        return m;
    }
    QXmlStreamReader xml(&file);
    QStringList open;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            open.removeLast();
            continue;
        }
        if (!xml.isStartElement())
            continue;
        // Parent and language are taken before the tag is pushed and before any text is read:
        // after the push the last name would be the element itself, and readElementText() moves
        // the reader off the start tag that holds the attributes.
        const QString tag = xml.name().toString();
        const QString parent = open.isEmpty() ? QString() : open.last();
        const QString lang = xml.attributes().value(QStringLiteral("xml:lang")).toString();
        open.append(tag);
        if (parent == QLatin1String("component"))
            m.componentTags.append(tag);
        if (parent == QLatin1String("component")) {
            if (tag == QLatin1String("id"))
                m.id = xml.readElementText();
            else if (tag == QLatin1String("name") && lang.isEmpty())
                m.name = xml.readElementText();
            else if (tag == QLatin1String("summary"))
                (lang == QLatin1String("ja") ? m.summaryJa : m.summary) = xml.readElementText();
            else if (tag == QLatin1String("metadata_license"))
                m.metadataLicense = xml.readElementText();
            else if (tag == QLatin1String("project_license"))
                m.projectLicense = xml.readElementText();
            else if (tag == QLatin1String("launchable")) {
                // The attribute has to be read before the text, for after readElementText() the
                // reader stands on the end tag, which has no attributes.
                m.launchableType = xml.attributes().value(QStringLiteral("type")).toString();
                m.launchable = xml.readElementText();
            } else if (tag == QLatin1String("icon"))
                m.icon = xml.readElementText();
            else if (tag == QLatin1String("content_rating"))
                m.contentRating = true;
            else if (tag == QLatin1String("url") && xml.attributes().value(QStringLiteral("type")) == QLatin1String("homepage"))
                m.homepage = xml.readElementText();
            else if (tag == QLatin1String("developer"))
                m.developerId = xml.attributes().value(QStringLiteral("id")).toString();
            else if (tag == QLatin1String("developer_name"))
                m.developerName = xml.readElementText();
            else
                continue;
            // Branches that read only attributes, such as <developer>, are still on the start tag
            // here. Their name stays on the stack until the loop reaches the end tag, which lets
            // the children of <developer> see it as their parent.
            if (xml.isEndElement())
                open.removeLast();   // readElementText() consumed the end tag
        } else if (parent == QLatin1String("developer") && tag == QLatin1String("name") && lang.isEmpty()) {
            m.developerName = xml.readElementText();
            open.removeLast();
        } else if (parent == QLatin1String("description") && lang == QLatin1String("ja")) {
            // Only the presence of a Japanese child is noted. Its text is not read, so its end tag
            // is popped by the loop as usual.
            m.descriptionJa = true;
        } else if (parent == QLatin1String("provides") && tag == QLatin1String("binary")) {
            m.binary = xml.readElementText();
            open.removeLast();
        } else if (parent == QLatin1String("releases") && tag == QLatin1String("release")) {
            // Version and date are appended together, so equal indexes belong to the same release;
            // a missing attribute adds an empty string and keeps the two lists in step.
            m.releaseVersions.append(xml.attributes().value(QStringLiteral("version")).toString());
            m.releaseDates.append(xml.attributes().value(QStringLiteral("date")).toString());
        }
    }
    if (xml.hasError())
        m.error = xml.errorString();
    return m;
}

// The fixed format lets the result be compared with another ARGB32 image, since QImage finds
// images of different formats unequal.
QImage programPicture() { return vellox::programImage().convertToFormat(QImage::Format_ARGB32); }

// Two fully transparent pixels are equal whatever colour they hide: 0x00FFFFFF matches 0x00000000,
// but 0xFFFFFFFF and 0xFFFFFF00 differ.
bool sameColours(QRgb a, QRgb b) { return qAlpha(a) == qAlpha(b) && (qAlpha(a) == 0 || a == b); }

// A box in SVG units, before any scaling. Without a stroke, the stroke colour and width have no
// effect on the drawing.
struct SvgRect {
    double x, y, w, h, strokeWidth;
    QRgb fill, stroke;
    bool hasStroke;
};

// Draws axis-parallel SVG boxes the way a renderer samples them at pixel
// centres: the stroke straddles the outline by half its width on either side.
QImage rasterize(const QList<SvgRect>& rects, QSize size, double scale = 1.0)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (const SvgRect& r : rects) {
        // A box at 0.5 with width 31 and stroke width 1 reaches from 0 to 32 outside and from 1 to
        // 31 inside: the pixel centre 0.5 gets the stroke, 1.5 the fill. With no stroke both
        // outlines coincide and only the fill is drawn.
        const double half = r.hasStroke ? r.strokeWidth / 2 : 0.0;
        for (int py = 0; py < size.height(); ++py) {
            for (int px = 0; px < size.width(); ++px) {
                // Turns the pixel centre back into SVG units: at scale 2, pixel 1 is sampled at
                // 1.5 / 2 = 0.75.
                const double cx = (px + 0.5) / scale, cy = (py + 0.5) / scale;
                const bool inOuter = cx > r.x - half && cx < r.x + r.w + half && cy > r.y - half
                                     && cy < r.y + r.h + half;
                const bool inInner = cx > r.x + half && cx < r.x + r.w - half && cy > r.y + half
                                     && cy < r.y + r.h - half;
                if (inInner)
                    image.setPixel(px, py, r.fill);
                else if (inOuter)
                    image.setPixel(px, py, r.stroke);
            }
        }
    }
    return image;
}

// The returned colour means something only when *ok is true. A gradient reference or a missing
// attribute is no colour name and sets it to false.
QRgb svgColour(QStringView text, bool* ok)
{
    const QColor colour = QColor::fromString(text);
    *ok = colour.isValid();
    return colour.rgba();
}

// The boxes of packaging/vellox.svg; false (with a failure) when the file is
// not the 32 x 32 picture of two plain-coloured boxes.
bool readSvg(QList<SvgRect>* rects)
{
    QFile file(kSourceDir + QStringLiteral("/vellox.svg"));
    if (!file.open(QIODevice::ReadOnly)) {
        QTest::qFail("cannot open vellox.svg", __FILE__, __LINE__);
        return false;
    }
    QXmlStreamReader xml(&file);
    QSize size;
    QString viewBox;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("svg")) {
            viewBox = a.value(QStringLiteral("viewBox")).toString();
            // toInt() gives 0 for a text with a unit such as "32px", so width and height have to
            // be bare numbers to pass the size check below.
            size = QSize(a.value(QStringLiteral("width")).toInt(), a.value(QStringLiteral("height")).toInt());
        } else if (xml.name() == QLatin1String("rect")) {
            // The stroke starts out as fine because a box may have none, while the fill must be
            // stated and be a plain colour.
            bool fillOk = false, strokeOk = true;
            SvgRect r{};
            r.x = a.value(QStringLiteral("x")).toDouble();
            r.y = a.value(QStringLiteral("y")).toDouble();
            r.w = a.value(QStringLiteral("width")).toDouble();
            r.h = a.value(QStringLiteral("height")).toDouble();
            r.fill = svgColour(a.value(QStringLiteral("fill")), &fillOk);
            r.hasStroke = a.hasAttribute(QStringLiteral("stroke"));
            if (r.hasStroke)
                r.stroke = svgColour(a.value(QStringLiteral("stroke")), &strokeOk);
            // 1 is the width that SVG itself gives a stroke without this attribute.
            r.strokeWidth = a.hasAttribute(QStringLiteral("stroke-width"))
                                ? a.value(QStringLiteral("stroke-width")).toDouble()
                                : 1.0;
            if (!fillOk || !strokeOk) {
                QTest::qFail("a box of the SVG has a colour that is not a plain colour", __FILE__, __LINE__);
                return false;
            }
            rects->append(r);
        } else {
            // Any other element, even a group or a title, is refused: rasterize() knows only
            // boxes, and a shape skipped here would be missing from the picture that the PNGs and
            // the window icon are compared with.
            QTest::qFail(qPrintable(QStringLiteral("unexpected element <%1> in the SVG").arg(xml.name())),
                         __FILE__, __LINE__);
            return false;
        }
    }
    // The parser error comes first, since a file that breaks off early may also have too few
    // boxes, and the cause is the more useful message.
    QString fault;
    if (xml.hasError())
        fault = xml.errorString();
    else if (viewBox != QLatin1String("0 0 32 32") || size != QSize(32, 32))
        fault = QStringLiteral("the SVG is not 32 x 32 (viewBox '%1')").arg(viewBox);
    else if (rects->size() != 2)
        fault = QStringLiteral("the SVG has %1 boxes, not 2").arg(rects->size());
    if (!fault.isEmpty()) {
        QTest::qFail(qPrintable(fault), __FILE__, __LINE__);
        return false;
    }
    return true;
}

} // namespace

// Qt Test runs each function with a _data partner once per row, and QFETCH finds a column by its
// name and type, so both must agree with addColumn. The icon checks form a chain: the 32 x 32 PNG
// and the SVG must each equal the picture in the program, and the PNG of every size must equal the
// SVG.
class TestPackagingFiles : public QObject {
    Q_OBJECT

private slots:
    void versionResource_data();
    void versionResource();
    void desktopEntry_data();
    void desktopEntry();
    void metainfo_data();
    void metainfo();
    void pngIsTheWindowIcon();
    void pngsAreTheSvgAtEverySize_data();
    void pngsAreTheSvgAtEverySize();
    void svgDrawsTheSamePicture();
};

void TestPackagingFiles::versionResource_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("original");

    // The same version in two notations: the numeric fields take four comma-separated numbers, so
    // "1.01" goes with "1,1,0,0". The metainfo rows below repeat the text form and have to change
    // with it.
    QTest::newRow("Vellox") << "vellox.rc" << "1,1,0,0" << "1.01" << "Vellox" << "vellox.exe";
    QTest::newRow("Vellox-zero") << "vellox-zero.rc" << "1,0,0,0" << "1.00" << "Vellox-zero"
                                 << "vellox-zero.exe";
}

void TestPackagingFiles::versionResource()
{
    QFETCH(QString, file);
    QFETCH(QString, number);
    QFETCH(QString, version);
    QFETCH(QString, product);
    QFETCH(QString, original);

    const QString text = readText(kBinaryDir + QLatin1Char('/') + file);
    QVERIFY2(!text.isEmpty(), qPrintable(file + QStringLiteral(" was not generated")));
    // This covers the whole file, so the template may not use an "@" for anything but its
    // placeholders.
    QVERIFY2(!text.contains(QLatin1Char('@')), "a placeholder of the template was left unfilled");

    // Finds a statement that stands alone on its line as keyword and one value without spaces. If
    // it is missing, the capture is empty and the comparison fails.
    auto fixed = [&](const QString& key) {
        const QRegularExpression re(QStringLiteral("^\\s*%1\\s+(\\S+)\\s*$").arg(key),
                                    QRegularExpression::MultilineOption);
        return re.match(text).captured(1);
    };
    QCOMPARE(fixed(QStringLiteral("FILEVERSION")), number);
    QCOMPARE(fixed(QStringLiteral("PRODUCTVERSION")), number);

    QMap<QString, QString> values;
    // Only pairs of quoted strings match. The Translation value consists of numbers, so it is not
    // in the map and gets its own check below.
    const QRegularExpression valueRe(QStringLiteral("VALUE\\s+\"([^\"]+)\",\\s*\"([^\"]*)\""));
    for (auto it = valueRe.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        values.insert(m.captured(1), m.captured(2));
    }
    QCOMPARE(values.value(QStringLiteral("FileVersion")), version);
    QCOMPARE(values.value(QStringLiteral("ProductVersion")), version);
    QCOMPARE(values.value(QStringLiteral("ProductName")), product);
    // Explorer's one-line summary of the file and the Task Manager's name of the
    // program: the name, then what it does, short enough for one line.
    const QString description = values.value(QStringLiteral("FileDescription"));
    // The lower bound leaves at least 8 characters after the " - ": for "Vellox" the text must be
    // longer than 16, and name and dash take 9 of the 17.
    QVERIFY2(description.startsWith(product + QStringLiteral(" - ")) && description.size() > product.size() + 10
                 && description.size() <= 40,
             qPrintable(QStringLiteral("FileDescription '%1'").arg(description)));
    // Explorer's 著作権 field.
    QVERIFY2(QRegularExpression(QStringLiteral("^Copyright \\(C\\) 20\\d\\d Vellox developers$"))
                 .match(values.value(QStringLiteral("LegalCopyright")))
                 .hasMatch(),
             qPrintable(QStringLiteral("LegalCopyright '%1'").arg(values.value(QStringLiteral("LegalCopyright")))));
    QCOMPARE(values.value(QStringLiteral("OriginalFilename")), original);

    // One string block, Japanese in Unicode, and the translation that names it.
    QVERIFY(text.contains(QStringLiteral("BLOCK \"041104B0\"")));
    // The block name and this value must say the same: 0411 is the language and 04B0 is
    // hexadecimal for 1200, the code page. The \b keeps a longer number such as 12000 from
    // matching.
    QVERIFY(QRegularExpression(QStringLiteral("VALUE\\s+\"Translation\",\\s*0x0411,\\s*1200\\b"))
                .match(text)
                .hasMatch());
    // Equal counts show that no block was left open or closed twice; only lines that hold nothing
    // but the keyword are counted.
    QCOMPARE(text.count(QRegularExpression(QStringLiteral("^\\s*BEGIN\\s*$"),
                                           QRegularExpression::MultilineOption)),
             text.count(QRegularExpression(QStringLiteral("^\\s*END\\s*$"),
                                           QRegularExpression::MultilineOption)));
}

void TestPackagingFiles::desktopEntry_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("program");

    QTest::newRow("Vellox") << "io.github.vellox.Vellox.desktop" << "Vellox" << "vellox";
    QTest::newRow("Vellox-zero") << "io.github.vellox.VelloxZero.desktop" << "Vellox-zero"
                                 << "vellox-zero";
}

void TestPackagingFiles::desktopEntry()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(QString, program);

    // An unreadable file and one without the group both end as an empty map, so the next check
    // catches either.
    const QMap<QString, QString> keys = desktopEntryKeys(readText(kSourceDir + QLatin1Char('/') + file));
    QVERIFY2(!keys.isEmpty(), qPrintable(file + QStringLiteral(" has no [Desktop Entry]")));

    QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(keys.value(QStringLiteral("Name")), name);
    QVERIFY(!keys.value(QStringLiteral("Name[ja]")).isEmpty());
    QVERIFY(!keys.value(QStringLiteral("Comment")).isEmpty());
    QVERIFY2(hasJapanese(keys.value(QStringLiteral("Comment[ja]"))), "Comment[ja] is not Japanese");
    // The programs take no arguments: the command is the bare program name.
    QCOMPARE(keys.value(QStringLiteral("Exec")), program);
    QCOMPARE(keys.value(QStringLiteral("Icon")), kIconName);
    QCOMPARE(keys.value(QStringLiteral("Terminal")), QStringLiteral("false"));
    // The list is split and searched for the whole word, so a longer category that merely contains
    // "Utility" does not count. The empty part after a closing ";" does no harm.
    QVERIFY(keys.value(QStringLiteral("Categories")).split(QLatin1Char(';')).contains(QStringLiteral("Utility")));
}

void TestPackagingFiles::metainfo_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("version");

    QTest::newRow("Vellox") << "io.github.vellox.Vellox" << "Vellox" << "vellox" << "1.01";
    QTest::newRow("Vellox-zero") << "io.github.vellox.VelloxZero" << "Vellox-zero" << "vellox-zero"
                                 << "1.00";
}

void TestPackagingFiles::metainfo()
{
    // The id serves three times: as the file name, as the <id> inside and as the stem of the menu
    // entry's name.
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, program);
    QFETCH(QString, version);

    const Metainfo m = readMetainfo(kBinaryDir + QLatin1Char('/') + id + QStringLiteral(".metainfo.xml"));
    QVERIFY2(m.error.isEmpty(), qPrintable(m.error));
    QCOMPARE(m.id, id);
    QCOMPARE(m.name, name);
    QVERIFY(!m.summary.isEmpty());
    QVERIFY2(hasJapanese(m.summaryJa), "no Japanese summary");
    QVERIFY2(m.descriptionJa, "no Japanese description");
    QCOMPARE(m.metadataLicense, QStringLiteral("CC0-1.0"));
    QCOMPARE(m.projectLicense, QStringLiteral("MIT"));
    QVERIFY(m.contentRating);

    // The project's home and its developer, in the form of the AppStream the
    // package is built for: 1.0 deprecates <developer_name> for <developer id>
    // with a <name>, which 0.16 does not know.
    QCOMPARE(m.homepage, QStringLiteral("https://github.com/vellox/vellox"));
    // Holds for both forms, because readMetainfo fills this field from <developer_name> as well as
    // from the <name> inside <developer>.
    QCOMPARE(m.developerName, QStringLiteral("Vellox developers"));
#if VELLOX_APPSTREAM_1
    QCOMPARE(m.developerId, QStringLiteral("io.github.vellox"));
    QVERIFY2(id.startsWith(m.developerId + QLatin1Char('.')), "the developer id is not the start of the app id");
    QVERIFY2(!m.componentTags.contains(QStringLiteral("developer_name")), "the deprecated <developer_name> is there");
#else
    QVERIFY2(!m.componentTags.contains(QStringLiteral("developer")), "<developer>, unknown to AppStream 0.16, is there");
#endif

    // The metainfo names the menu entry that is installed beside it, and the
    // program that entry starts.
    QCOMPARE(m.launchableType, QStringLiteral("desktop-id"));
    QCOMPARE(m.launchable, id + QStringLiteral(".desktop"));
    // The launchable is read from the generated file but looked up among the sources, which ties
    // the two folders together: renaming a desktop file without its metainfo fails here.
    QVERIFY(QFile::exists(kSourceDir + QLatin1Char('/') + m.launchable));
    QCOMPARE(m.binary, program);
    QCOMPARE(m.icon, kIconName);

    // The whole list is compared, so the metainfo must have exactly one release, the current one;
    // adding an older release beside it would fail.
    QCOMPARE(m.releaseVersions, QStringList{version});
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$")).match(m.releaseDates.value(0)).hasMatch(),
             qPrintable(QStringLiteral("release date '%1'").arg(m.releaseDates.value(0))));
}

void TestPackagingFiles::pngIsTheWindowIcon()
{
    const QString path = kBinaryDir + QStringLiteral("/icons/32x32/") + kIconName + QStringLiteral(".png");
    QImage png;
    QVERIFY2(png.load(path, "PNG"), qPrintable(path + QStringLiteral(" cannot be read")));
    QCOMPARE(png.size(), QSize(32, 32));
    // Asked before the conversion, as an ARGB32 image has an alpha channel whatever the file had.
    QVERIFY(png.hasAlphaChannel());
    QCOMPARE(png.convertToFormat(QImage::Format_ARGB32), programPicture());
}

void TestPackagingFiles::svgDrawsTheSamePicture()
{
    QList<SvgRect> rects;
    QVERIFY(readSvg(&rects));

    // At the default scale of 1 each pixel is one SVG unit and is sampled once, at its centre.
    const QImage drawn = rasterize(rects, QSize(32, 32));
    const QImage icon = programPicture();
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb a = drawn.pixel(x, y), b = icon.pixel(x, y);
            // Stops at the first difference and prints both pixels as eight hex digits, alpha
            // first.
            if (!sameColours(a, b))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2): the SVG gives #%3, the icon #%4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(a, 8, 16, QLatin1Char('0'))
                                     .arg(b, 8, 16, QLatin1Char('0'))));
        }
    }
}

void TestPackagingFiles::pngsAreTheSvgAtEverySize_data()
{
    QTest::addColumn<int>("size");
    // 32, 64, 128 and 256 are multiples of 32 and must match exactly; 16, 24 and 48 are compared
    // with a tolerance.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%dx%d", size, size) << size;
}

// Each PNG of the icon theme is the SVG drawn at its size: at a multiple of 32
// with the SVG's crisp edges, exactly; at the other sizes anti-aliased, each
// pixel the mean over the part of the picture that it covers (here measured
// by 32 x 32 samples a pixel, so within a few levels of a channel).
void TestPackagingFiles::pngsAreTheSvgAtEverySize()
{
    QFETCH(int, size);
    // One arg() call fills both %1, giving for example /icons/48x48/.
    const QString path = kBinaryDir + QStringLiteral("/icons/%1x%1/").arg(size) + kIconName + QStringLiteral(".png");
    QImage png;
    QVERIFY2(png.load(path, "PNG"), qPrintable(path + QStringLiteral(" cannot be read")));
    QCOMPARE(png.size(), QSize(size, size));
    QVERIFY(png.hasAlphaChannel());
    png = png.convertToFormat(QImage::Format_ARGB32);

    QList<SvgRect> rects;
    QVERIFY(readSvg(&rects));
    const bool crisp = size % 32 == 0;
    const int samples = crisp ? 1 : 32;
    // The picture is drawn once, with samples x samples points for each PNG pixel. Size 24 gives
    // 768 x 768 points at scale 24; size 64 gives 64 x 64 at scale 2.
    const QImage fine = rasterize(rects, QSize(size * samples, size * samples), size * samples / 32.0);
    int worst = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Colours are weighted by their alpha before averaging, so that the hidden colour of
            // transparent samples does not tint an edge. With half the samples opaque red, alpha
            // and red both average 127.5; a PNG pixel of alpha 128 and red 255 gives 128 for both,
            // which rounds to a difference of 1.
            double sum[4] = {0, 0, 0, 0};   // premultiplied a, r, g, b
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    const QRgb c = fine.pixel(x * samples + sx, y * samples + sy);
                    const double a = qAlpha(c) / 255.0;
                    sum[0] += qAlpha(c);
                    sum[1] += a * qRed(c);
                    sum[2] += a * qGreen(c);
                    sum[3] += a * qBlue(c);
                }
            }
            const QRgb got = png.pixel(x, y);
            const double n = samples * samples, ga = qAlpha(got) / 255.0;
            const double expected[4] = {sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n};
            const double actual[4] = {double(qAlpha(got)), ga * qRed(got), ga * qGreen(got), ga * qBlue(got)};
            for (int i = 0; i < 4; ++i)
                worst = qMax(worst, int(std::lround(std::abs(expected[i] - actual[i]))));
            // The largest difference is kept across pixels, but the test ends at the first one
            // over the limit, so the reported value belongs to the pixel named in the message.
            if (worst > (crisp ? 0 : 8))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is #%3, off by %4 in a channel from the SVG")
                                     .arg(x)
                                     .arg(y)
                                     .arg(got, 8, 16, QLatin1Char('0'))
                                     .arg(worst)));
        }
    }
}

// No GUI application is created, which is enough for QImage and QColor; a check that used QPixmap
// would need QTEST_MAIN.
QTEST_GUILESS_MAIN(TestPackagingFiles)
#include "tst_packaging_files.moc"
