/*
 * Routes each request of an authenticated peer by its op name to a method description, a
 * server-method call, a provider read or a provider apply, and turns every raised exception into
 * an error reply. handle is the only entry point. It passes a detail string by reference to the
 * handlers, which fill it in as they go, then logs one line per request with its outcome and
 * duration. Method names are checked against TServerMethodsQMS::ClassName before FMethods is
 * searched. Provider requests go to FProviders by name and return the owner data along with the
 * result.
 */
#include "DataSnapDispatcher.h"

#include "CustomProvider.h"
#include "DataSnapProtocolError.h"
#include "DataSnapWire.h"
#include "Exception.h"
#include "HomeProviders.h"
#include "ImplementationSettings.h"
#include "ServerMethodsQMS.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <limits>

namespace {

// A missing key and a key of any other JSON type both fail here; numbers are not turned into text.
QString requireText(const QJsonObject &request, const char *key) {
    const QJsonValue value = request.value(QLatin1String(key));
    if (!value.isString())
        throw EDataSnapProtocolError(
            QStringLiteral("Invalid message: \"%1\" must be a text").arg(QLatin1String(key)));
    return value.toString();
}

// The loop runs over every byte of a, so its running time does not depend on where a and b first
// differ.
bool sameText(const QString &a, const QString &b) {
    // Compared in full whatever differs, so the time taken tells nothing.
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // A length mismatch alone sets diff, so a b that merely starts with a cannot match. Bytes past
    // the end of b are compared with 0.
    unsigned diff = x.size() == y.size() ? 0u : 1u;
    for (qsizetype i = 0; i < x.size(); ++i)
        diff |= unsigned(uchar(x[i]) ^ uchar(i < y.size() ? y[i] : 0));
    return diff == 0;
}

} // namespace

TDataSnapDispatcher::TDataSnapDispatcher(THomeProviders &providers, TServerMethodsQMS &methods, TLog log)
    : FProviders(providers)
    , FMethods(methods)
    , FLog(std::move(log)) {}

QString TDataSnapDispatcher::expectedPassword() {
    // The digest the program derives its password with: MD5 of the constant
    // as 7-bit text, 32 upper-case hexadecimal digits.
    QByteArray bytes;
    // Characters outside 7-bit ASCII become '?' before hashing, so two constants that differ only
    // there give the same digest.
    for (const QChar c : ImplementationSettings::productConstant())
        bytes.append(c.unicode() < 128 ? char(c.unicode()) : '?');
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

bool TDataSnapDispatcher::credentialsValid(const QString &user, const QString &password) {
    // Both checks are worked out before they are combined, so a wrong user name does not skip the
    // password comparison.
    const bool userOk = user.compare(QLatin1String("QMS"), Qt::CaseInsensitive) == 0;
    const bool passwordOk = sameText(password, expectedPassword());
    return userOk && passwordOk;
}

QJsonObject TDataSnapDispatcher::handle(const QString &op, const QJsonObject &request, const QString &peer) {
    QElapsedTimer timer;
    timer.start();
    // The handlers fill in detail before they can throw, so even an error line names the method or
    // provider the request was about.
    QString detail;
    QJsonObject reply;
    try {
        if (op == QLatin1String("auth")) {
            reply = QJsonObject{{QStringLiteral("ok"), true},
                                {QStringLiteral("server"), QStringLiteral("tessaro-homeserver")},
                                {QStringLiteral("version"), TDataSnapWire::ProtocolVersion}};
        } else if (op == QLatin1String("describe")) {
            detail = requireText(request, "method");
            reply = describe(request);
        } else if (op == QLatin1String("call")) {
            reply = call(request, detail);
        } else if (op == QLatin1String("getData")) {
            reply = getData(request, detail);
        } else if (op == QLatin1String("applyUpdates")) {
            reply = applyUpdates(request, detail);
        } else {
            // Raised inside the try, so an unknown op comes back as an ordinary error reply rather
            // than escaping handle.
            throw EDataSnapProtocolError(QStringLiteral("Invalid message: unknown request \"%1\"").arg(op));
        }
    } catch (const Exception &e) {
        reply = TDataSnapWire::errorReply(e.className(), e.message());
    } catch (const std::exception &e) {
        reply = TDataSnapWire::errorReply(exceptionClassName(e), exceptionMessage(e));
    }
    // ok is read back from the reply itself, so error replies from errorReply and successful
    // handler replies share one log path.
    const bool ok = reply.value(QStringLiteral("ok")).toBool();
    QString line = QStringLiteral("%1 %2").arg(peer, op);
    if (!detail.isEmpty())
        line += u' ' + detail;
    // An error line reads like "peer op detail error [class] message", using the class and message
    // inside the reply's error object.
    line += ok ? QStringLiteral(" ok")
               : QStringLiteral(" error [%1] %2")
                     .arg(reply.value(QStringLiteral("error"))[QStringLiteral("class")].toString(),
                          reply.value(QStringLiteral("error"))[QStringLiteral("message")].toString());
    FLog(line + QStringLiteral(" (%1 ms)").arg(timer.elapsed()));
    return reply;
}

QString TDataSnapDispatcher::methodName(const QJsonObject &request) const {
    // The name is split at the first dot: "X.Get.Rows" gives class "X" and method "Get.Rows". A
    // name without a dot is checked with an empty class name.
    const QString full = requireText(request, "method");
    const qsizetype dot = full.indexOf(u'.');
    const QString className = dot < 0 ? QString() : full.left(dot);
    if (className.compare(QLatin1String(TServerMethodsQMS::ClassName), Qt::CaseInsensitive) != 0)
        throw Exception(QStringLiteral("Server method not found: %1").arg(full),
                        QStringLiteral("EMethodNotFound"));
    // Reached only when the class matched, and dot is then at least 0.
    return full.mid(dot + 1);
}

void TDataSnapDispatcher::checkServerClass(const QJsonObject &request) const {
    const QJsonValue value = request.value(QStringLiteral("serverClass"));
    // A missing serverClass, an empty one, or one that is not text (whose toString is empty) is
    // accepted without a check.
    if (value.isUndefined() || value.toString().isEmpty())
        return;
    if (value.toString().compare(QLatin1String(TServerMethodsQMS::ClassName), Qt::CaseInsensitive) != 0)
        throw Exception(QStringLiteral("Server class not found: %1").arg(value.toString()),
                        QStringLiteral("EClassNotFound"));
}

QJsonObject TDataSnapDispatcher::describe(const QJsonObject &request) {
    const QString name = methodName(request);
    const TServerMethodsQMS::TMethod *method = FMethods.find(name);
    if (!method)
        throw Exception(QStringLiteral("Server method not found: %1.%2")
                            .arg(QLatin1String(TServerMethodsQMS::ClassName), name),
                        QStringLiteral("EMethodNotFound"));
    QJsonArray parameters;
    for (const TServerMethodsQMS::TParameter &p : method->Parameters)
        parameters.append(
            QJsonObject{{QStringLiteral("name"), p.Name},
                        {QStringLiteral("type"), TDataSnapWire::dataTypeName(p.Type)},
                        {QStringLiteral("direction"), TDataSnapWire::directionName(p.Direction)}});
    // The reply spells the method with the class constant and the method's own Name, not with the
    // case the caller sent.
    return QJsonObject{
        {QStringLiteral("ok"), true},
        {QStringLiteral("method"), QLatin1String(TServerMethodsQMS::ClassName) + u'.' + method->Name},
        {QStringLiteral("parameters"), parameters}};
}

QJsonObject TDataSnapDispatcher::call(const QJsonObject &request, QString &detail) {
    const QString name = methodName(request);
    // detail is set before the lookup, so a failed lookup is still logged with the name that was
    // asked for.
    detail = QLatin1String(TServerMethodsQMS::ClassName) + u'.' + name;
    const TServerMethodsQMS::TMethod *method = FMethods.find(name);
    if (!method)
        throw Exception(QStringLiteral("Server method not found: %1").arg(detail),
                        QStringLiteral("EMethodNotFound"));
    const QJsonValue params = request.value(QStringLiteral("params"));
    if (!params.isArray())
        throw EDataSnapProtocolError(QStringLiteral("Invalid message: \"params\" must be a list"));
    const QJsonArray sent = params.toArray();

    QList<TDBXValue> values;
    qsizetype next = 0;
    // values ends up with one slot per declared parameter, in order. Parameters that take input
    // use the next sent value; the others get an empty value of their type. For parameters (In,
    // Out, InOut) and two sent values, that gives [sent0, empty, sent1].
    for (const TServerMethodsQMS::TParameter &p : method->Parameters) {
        if (p.Direction == TDBXParameterDirection::In || p.Direction == TDBXParameterDirection::InOut) {
            // When too few values were sent, values stays short. The count check below then
            // rejects the call before Body ever sees it.
            if (next >= sent.size())
                break;
            values << TDataSnapWire::decodeParameter(sent.at(next++), p.Type);
        } else {
            values << TDBXValue(p.Type);
        }
    }
    qsizetype inputs = 0;
    for (const TServerMethodsQMS::TParameter &p : method->Parameters)
        if (p.Direction == TDBXParameterDirection::In || p.Direction == TDBXParameterDirection::InOut)
            ++inputs;
    // This also rejects extra values, which the filling loop above would have ignored.
    if (sent.size() != inputs)
        throw Exception(
            QStringLiteral("%1 takes %2 parameters, not %3").arg(detail).arg(inputs).arg(sent.size()),
            QStringLiteral("EInvalidParameters"));

    // Body receives values indexed like method->Parameters and writes its outputs into the same
    // slots.
    method->Body(values);

    QJsonArray out;
    for (qsizetype i = 0; i < method->Parameters.size(); ++i) {
        // Every parameter that is not In-only is sent back with its index, so the caller can match
        // the values to its own parameter list.
        if (method->Parameters[i].Direction == TDBXParameterDirection::In)
            continue;
        out.append(QJsonObject{{QStringLiteral("index"), int(i)},
                               {QStringLiteral("value"), TDataSnapWire::encodeParameter(values[i])}});
    }
    return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("out"), out}};
}

QJsonObject TDataSnapDispatcher::getData(const QJsonObject &request, QString &detail) {
    checkServerClass(request);
    const QString name = requireText(request, "provider");
    detail = name;
    TCustomProvider *provider = FProviders.find(name);
    if (!provider)
        throw Exception(QStringLiteral("Provider not found: %1").arg(name),
                        QStringLiteral("EProviderNotFound"));
    QVariant ownerData;
    if (request.contains(QStringLiteral("ownerData")))
        ownerData = TDataSnapWire::decodeVariant(request.value(QStringLiteral("ownerData")));
    // An absent or non-text packetFormat means json. Binary is checked first, and any other name
    // is then rejected.
    const QString format = request.value(QStringLiteral("packetFormat")).toString(QStringLiteral("json"));
    if (format == QLatin1String("binary")) {
        int rows = 0;
        const QByteArray packet = provider->GetDataBinary(ownerData, rows);
        // rows is filled in by GetDataBinary and is used only for the log detail.
        detail += QStringLiteral(" %1 rows").arg(rows);
        // ownerData is echoed back as it stands after the provider call.
        return QJsonObject{{QStringLiteral("ok"), true},
                           {QStringLiteral("packetBinary"), TDataSnapWire::encodePacketBinary(packet)},
                           {QStringLiteral("ownerData"), TDataSnapWire::encodeVariant(ownerData)}};
    }
    if (format != QLatin1String("json"))
        throw EDataSnapProtocolError(
            QStringLiteral("Invalid message: unknown packet format \"%1\"").arg(format));
    const TDataPacket packet = provider->GetData(ownerData);
    detail += QStringLiteral(" %1 rows").arg(packet.Rows.size());
    return QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("packet"), TDataSnapWire::encodePacket(packet)},
                       {QStringLiteral("ownerData"), TDataSnapWire::encodeVariant(ownerData)}};
}

QJsonObject TDataSnapDispatcher::applyUpdates(const QJsonObject &request, QString &detail) {
    checkServerClass(request);
    const QString name = requireText(request, "provider");
    detail = name;
    TCustomProvider *provider = FProviders.find(name);
    if (!provider)
        throw Exception(QStringLiteral("Provider not found: %1").arg(name),
                        QStringLiteral("EProviderNotFound"));
    const QJsonValue maxErrorsValue = request.value(QStringLiteral("maxErrors"));
    // The default of -2 makes a missing value fail the range check as well as the type check.
    const double maxErrors = maxErrorsValue.toDouble(-2);
    // The range checks come first, so the qint64 cast only sees values that fit. 3 and -1 pass,
    // 2.5 fails because it becomes 2, and -5 fails the range.
    if (!maxErrorsValue.isDouble() || maxErrors < -1 || maxErrors > std::numeric_limits<int>::max() ||
        maxErrors != double(qint64(maxErrors)))
        throw EDataSnapProtocolError(QStringLiteral("Invalid message: \"maxErrors\" must be -1 or more"));
    QVariant ownerData;
    if (request.contains(QStringLiteral("ownerData")))
        ownerData = TDataSnapWire::decodeVariant(request.value(QStringLiteral("ownerData")));
    // The delta is decoded before the provider runs, so a malformed delta raises before anything
    // is applied.
    const TDelta delta = TDataSnapWire::decodeDelta(request.value(QStringLiteral("delta")));
    if (ownerData.isValid())
        detail += QStringLiteral(" owner data \"%1\"").arg(ownerData.toString());
    const TApplyResult result = provider->ApplyUpdates(delta, int(maxErrors), ownerData);
    detail += QStringLiteral(" %1 rows, %2 rejected, %3")
                  .arg(delta.Count())
                  .arg(result.Errors.size())
                  .arg(result.Committed ? QStringLiteral("committed") : QStringLiteral("rolled back"));
    // ok and ownerData are added after the apply result is encoded and replace any keys of the
    // same name.
    QJsonObject reply = TDataSnapWire::encodeApplyResult(result);
    reply.insert(QStringLiteral("ok"), true);
    reply.insert(QStringLiteral("ownerData"), TDataSnapWire::encodeVariant(ownerData));
    return reply;
}
