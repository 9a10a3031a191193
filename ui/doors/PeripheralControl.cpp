/*
 * Converts a controller's linkage text to and from TPeripheralControl. Parse falls back to
 * DefaultText when the field count is wrong. Text writes the header and then each array in
 * declaration order, so with a three-field header, Parse(Text()) gives back the same values.
 */
#include "PeripheralControl.h"

const QString TPeripheralControl::DefaultText =
    QStringLiteral("126,30,30,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,10,10,10,10,0,0,0,0");

bool TPeripheralControl::Parse(const QString& text, TPeripheralControl& out)
{
    QStringList f = text.split(QLatin1Char(','));
    const bool ok = f.size() == FieldCount;
    if (!ok)
        f = DefaultText.split(QLatin1Char(','));
    auto num = [&f](int i) { return f[i].trimmed().toInt(); };
    out = TPeripheralControl{};
    out.header = {f[0].trimmed(), f[1].trimmed(), f[2].trimmed()};
    // Field g of output k sits at 3 + 4g + k, with g in the order source, mode, events, inputs,
    // delay, enabled; e.g. the delay of output 2 (k = 1) is field 20.
    for (int k = 0; k < 4; ++k) {
        out.source[k] = num(3 + k);
        out.mode[k] = num(7 + k);
        out.events[k] = num(11 + k);
        out.inputs[k] = num(15 + k);
        out.delay[k] = num(19 + k);
        out.enabled[k] = num(23 + k);
    }
    return ok;
}

QString TPeripheralControl::Text() const
{
    QStringList f = header;
    for (const auto* a : {&source, &mode, &events, &inputs, &delay, &enabled})
        for (int v : *a)
            f << QString::number(v);
    return f.join(QLatin1Char(','));
}
