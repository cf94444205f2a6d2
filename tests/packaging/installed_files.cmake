# What an install of the two programs holds, relative to the prefix.
set(VELLOX_INSTALLED_PROGRAMS
    bin/vellox
    bin/vellox-zero)
set(VELLOX_INSTALLED_DATA
    share/applications/io.github.vellox.Vellox.desktop
    share/applications/io.github.vellox.VelloxZero.desktop
    share/icons/hicolor/32x32/apps/io.github.vellox.Vellox.png
    share/icons/hicolor/scalable/apps/io.github.vellox.Vellox.svg
    share/metainfo/io.github.vellox.Vellox.metainfo.xml
    share/metainfo/io.github.vellox.VelloxZero.metainfo.xml)
