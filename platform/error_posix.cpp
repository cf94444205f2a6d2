#include "platform/error.h"

#include <cstring>
#include <langinfo.h>
#include <libintl.h>
#include <locale.h>

#include <QStringDecoder>

namespace vellox::platform {
namespace {

// A locale whose LC_CTYPE is UTF-8, from the first that this system has.
locale_t newUtf8Locale()
{
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
        if (const locale_t loc = newlocale(LC_ALL_MASK, name, locale_t(nullptr)))
            return loc;
    }
    return locale_t(nullptr);
}

// The user's LC_MESSAGES from the environment (LC_ALL, LC_MESSAGES, LANG) over
// `base`; `base` itself when that locale does not exist here.
locale_t withUserMessages(locale_t base)
{
    if (const locale_t loc = newlocale(LC_MESSAGES_MASK, "", base))
        return loc;
    return base;
}

} // namespace

QString describeErrno(int err)
{
    // glibc translates a description into the code set of the LC_CTYPE in
    // force, and with an ASCII LC_CTYPE (LANG=C beside a Japanese
    // LC_MESSAGES) every Japanese character is "?" before any decoding.  So
    // the description is asked for in a locale of its own: the language of
    // the user's LC_MESSAGES, whatever the process locale is, and a UTF-8
    // LC_CTYPE, whatever the user's LC_CTYPE is.
    if (const locale_t utf8 = newUtf8Locale()) {
        const locale_t loc = withUserMessages(utf8);
        // glibc keeps each translation it has given out, keyed by message
        // and language but not by code set: a description that anyone in
        // the process asked for under another LC_CTYPE (Qt's own error
        // strings, say) would come back in that code set.  Setting the text
        // domain to itself is gettext's signal that the catalogues are to
        // be looked up afresh.
        textdomain(textdomain(nullptr));
        const QString text = QString::fromUtf8(strerror_l(err, loc));
        freelocale(loc);
        return text;
    }

    // No UTF-8 locale at all: the user's locale as it is, decoded from its
    // own code set.
    locale_t loc = newlocale(LC_ALL_MASK, "", locale_t(nullptr));
    if (loc == locale_t(nullptr))
        return QString::fromLocal8Bit(std::strerror(err));
    textdomain(textdomain(nullptr));
    const QByteArray text = strerror_l(err, loc);
    const QByteArray codeset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);

    QStringDecoder decoder(codeset.constData());
    if (!decoder.isValid())
        return QString::fromUtf8(text);
    return decoder.decode(text);
}

} // namespace vellox::platform
