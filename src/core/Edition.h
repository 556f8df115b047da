// Values of the edition that the program shows but does not compute: the publisher's site host, its
// contact lines, and the footer of the error dialog. An edition sets its own in "Edition.ini" in the
// program folder; every key it leaves out keeps the default.
#pragma once

#include <QString>
#include <QStringList>

namespace tl {

class ProgramFolder;

struct EditionSettings {
    QString publisherHost; // host of the update download and the publisher's page
    // Scheme of those two addresses: "https" unless the edition says "http" (an update fetched over
    // plain HTTP can be replaced on the way).
    QString publisherScheme;
    QString publisherSite;        // the site as shown and written as creator of exported files
    QStringList contactLines;     // four lines under the title of every report
    QString reportTagline;        // the publisher's one line under the product name of every report
    QStringList errorFooterLines; // four lines under the error dialog: maker, telephone, site, e-mail

    // The about box: its lines under the title, and the staff credits that scroll in its panel.
    QString aboutPublisher;  // aboutPublisher
    QString aboutMapCredit;  // aboutMapCredit
    QString aboutProgrammer; // aboutProgrammer
    QString aboutPhone;      // aboutPhone
    QString aboutEmail;      // aboutEmail: an address, opened as mailto:
    QString aboutSite;       // aboutSite: a host or URL, opened in the browser
    QStringList creditLines; // creditLines

    // The publisher's Ed25519 public key, one line of base64 (the line of its public.key). With a key the
    // download takes only editions whose manifest it signs; empty: unsigned editions, as before signing.
    QString updatePublicKey;

    static EditionSettings defaults();
    // Reads [Edition] publisherHost, publisherScheme, publisherSite, contactLines, reportTagline,
    // errorFooterLines, updatePublicKey and the about box's keys
    // named above (lists as comma-separated values or INI arrays) from "Edition.ini", when the file exists.
    static EditionSettings load(const ProgramFolder& folder);
};

} // namespace tl
