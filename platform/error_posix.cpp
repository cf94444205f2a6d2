#include "platform/error.h"

#include <cstring>
#include <langinfo.h>
#include <locale.h>

#include <QStringDecoder>

namespace vellox::platform {

QString describeErrno(int err)
{
    // The user's locale from the environment, not the process locale: the
    // description speaks the desktop's language even where nobody called
    // setlocale().
    locale_t loc = newlocale(LC_ALL_MASK, "", locale_t(nullptr));
    if (loc == locale_t(nullptr))
        loc = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(nullptr));
    if (loc == locale_t(nullptr))
        return QString::fromLocal8Bit(std::strerror(err));

    const QByteArray text = strerror_l(err, loc);
    const QByteArray codeset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);

    QStringDecoder decoder(codeset.constData());
    if (!decoder.isValid())
        return QString::fromUtf8(text);
    return decoder.decode(text);
}

} // namespace vellox::platform
