#include "widgets/BidiIsolation.h"

#include <array>

namespace {

constexpr QChar kFirstStrongIsolate(0x2068);
constexpr QChar kPopDirectionalIsolate(0x2069);

// Characters that take part in reordering beyond plain left-to-right text.
bool IsBidiActive(char32_t c)
{
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirRLE:
    case QChar::DirLRO:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI: return true;
    default: return false;
    }
}

bool HasBidiActive(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (IsBidiActive(c))
            return true;
    }
    return false;
}

// Appends piece inside an isolate that nothing in it can end early or leave open: a pop of an isolate that the
// piece did not open would close ours and is dropped; isolates it leaves open are closed; a paragraph
// separator, which ends every isolate, is followed by a new one.
void AppendIsolated(QString& out, QStringView piece)
{
    out += kFirstStrongIsolate;
    qsizetype open = 0;
    for (const QChar c : piece) {
        switch (c.direction()) {
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
            ++open;
            out += c;
            break;
        case QChar::DirPDI:
            if (open > 0) {
                --open;
                out += c;
            }
            break;
        case QChar::DirB:
            out += QString(open + 1, kPopDirectionalIsolate);
            out += c;
            out += kFirstStrongIsolate;
            open = 0;
            break;
        default: out += c;
        }
    }
    out += QString(open + 1, kPopDirectionalIsolate);
}

// The length of the joining word at position i of line, or 0.
qsizetype JoinerAt(QStringView line, qsizetype i)
{
    static const std::array<QString, 4> joiners{QStringLiteral(" -> "), QStringLiteral(" : "), QStringLiteral("\""),
                                                QString(QChar(0x2026))};
    for (const QString& joiner : joiners) {
        if (line.sliced(i).startsWith(joiner))
            return joiner.size();
    }
    return 0;
}

} // namespace

QString IsolateJoinedTexts(const QString& line)
{
    if (!HasBidiActive(line))
        return line;
    const QStringView view(line);
    QString out;
    out.reserve(line.size() + 16);
    qsizetype start = line.startsWith(QLatin1String(">> ")) ? 3 : 0;
    out += view.first(start);
    auto appendPiece = [&](qsizetype end) {
        const QStringView piece = view.sliced(start, end - start);
        if (HasBidiActive(piece))
            AppendIsolated(out, piece);
        else
            out += piece;
    };
    for (qsizetype i = start; i < line.size();) {
        const qsizetype joiner = JoinerAt(view, i);
        if (joiner == 0) {
            ++i;
            continue;
        }
        appendPiece(i);
        out += view.sliced(i, joiner);
        i += joiner;
        start = i;
    }
    appendPiece(line.size());
    return out;
}
