# What an install of the two programs holds, relative to the prefix.
set(VELLOX_INSTALLED_PROGRAMS
    bin/vellox
    bin/vellox-zero)
set(VELLOX_INSTALLED_DATA
    share/applications/io.github.vellox.Vellox.desktop
    share/applications/io.github.vellox.VelloxZero.desktop
    share/icons/hicolor/16x16/apps/io.github.vellox.Vellox.png
    share/icons/hicolor/24x24/apps/io.github.vellox.Vellox.png
    share/icons/hicolor/32x32/apps/io.github.vellox.Vellox.png
    share/icons/hicolor/48x48/apps/io.github.vellox.Vellox.png
    share/icons/hicolor/64x64/apps/io.github.vellox.Vellox.png
    share/icons/hicolor/128x128/apps/io.github.vellox.Vellox.png
    share/icons/hicolor/256x256/apps/io.github.vellox.Vellox.png
    share/icons/hicolor/scalable/apps/io.github.vellox.Vellox.svg
    share/metainfo/io.github.vellox.Vellox.metainfo.xml
    share/metainfo/io.github.vellox.VelloxZero.metainfo.xml
    share/man/man1/vellox.1.gz
    share/man/man1/vellox-zero.1.gz
    share/man/ja/man1/vellox.1.gz
    share/man/ja/man1/vellox-zero.1.gz
    share/doc/vellox/changelog.gz
    share/doc/vellox/copyright)
# The sizes of the icon's PNGs in the hicolor theme.
set(VELLOX_INSTALLED_ICON_SIZES 16 24 32 48 64 128 256)
# The manual pages, each in English and in Japanese.
set(VELLOX_INSTALLED_MANUAL_PAGES
    share/man/man1/vellox.1.gz
    share/man/man1/vellox-zero.1.gz
    share/man/ja/man1/vellox.1.gz
    share/man/ja/man1/vellox-zero.1.gz)
