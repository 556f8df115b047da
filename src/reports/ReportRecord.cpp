/*
 * Reads one firm from the directory database into a FirmRecord and renders such a record as CR LF
 * lines, with telephone notes wrapped in italic tags. The reader prepares its fixed statements
 * once and keeps them for its whole life, so the Database it refers to must outlive it. read()
 * walks the addresses first, because the closing rubric query needs all their ids. markupRuns and
 * withoutMarkup take the tags of the rendered text apart again. For a long series of reads a Batch
 * is held around the loop and step() is called after each firm.
 */
#include "reports/ReportRecord.h"

#include "core/Database.h"
#include "core/Text.h"
#include "directory/FirmCard.h"

#include <map>

namespace tl {
namespace {

const QString kLineEnd = QStringLiteral("\r\n");

} // namespace

// Each address line is followed by its own telephones, indented by two spaces. An empty section
// leaves out its label as well, so a record with no data at all is just the two closing blank
// lines.
QString FirmRecord::text() const
{
    QString t;
    const auto line = [&t](const QString& s) { t += s; t += kLineEnd; };
    for (const RecordAddress& a : addresses) {
        line(a.line);
        for (const RecordPhone& p : a.phones)
            line(p.note.isEmpty() ? QStringLiteral("  ") + p.number
                                  : QStringLiteral("  ") + p.number + QStringLiteral(" <i>(") + p.note +
                                        QStringLiteral(")</i>"));
    }
    for (const QString& mail : emails)
        line(mail);
    for (const QString& site : sites)
        line(site);
    if (!ownership.isEmpty())
        line(QStringLiteral("Форма собственности: ") + ownership);
    if (!note.isEmpty())
        line(QStringLiteral("Дополнительная информация : ") + note);
    if (!rubrics.isEmpty()) {
        line(QStringLiteral("Виды деятельности:"));
        // Lower case is applied to the rendered text only; the rubrics list keeps the stored
        // spelling.
        for (const QString& r : rubrics)
            line(lowerCase(QString(QStringLiteral("  ") + r)));
    }
    // These two blank lines are what separates one record from the next: textExport joins the
    // texts without adding a gap of its own.
    line({});
    line({});
    return t;
}

// Alternates between plain and italic text. "  123 <i>(fax)</i>" gives the plain run "  123 " and
// the italic run "(fax)". Tags do not nest, and an opening tag that is never closed makes the rest
// of the line italic.
std::vector<TextRun> markupRuns(QStringView line)
{
    std::vector<TextRun> runs;
    bool italic = false;
    qsizetype from = 0;
    // Empty stretches are skipped, so a line that ends in a closing tag gets no trailing empty
    // run, and an empty line gives no runs.
    const auto push = [&](qsizetype to) {
        if (to > from)
            runs.push_back({line.mid(from, to - from).toString(), italic});
    };
    // From one tag to the next: the opening one outside italics, the closing one inside them.
    for (;;) {
        const QStringView tag = italic ? kItalicOff : kItalicOn;
        const qsizetype at = line.indexOf(tag, from);
        if (at < 0)
            break;
        push(at);
        italic = !italic;
        from = at + tag.size();
    }
    push(line.size());
    return runs;
}

// Removes each tag wherever it stands, paired or not, whereas markupRuns keeps a closing tag found
// outside italics as text.
QString withoutMarkup(QStringView text)
{
    QString out = text.toString();
    out.remove(kItalicOn.toString());
    out.remove(kItalicOff.toString());
    return out;
}

// The statements of one connection. Only the rubrics map grows later, because the text of that
// query depends on how many ids it lists.
struct ReportRecordReader::Statements {
    Statement address, city, street, phone, phoneNote, email, www, details, fullName, addressRubrics;
    std::map<int, Statement> rubrics; // by the number of address ids

    explicit Statements(Database& data)
        : address(data.prepare(QStringLiteral("SELECT id as add_id, Street_id, building_number, building_char, office, "
                                              "note, City_ID\nFROM ADDRESS\nWHERE ADDRESS.firm_id = :ID_FIRM"))),
          city(data.prepare(QStringLiteral("SELECT NAME FROM CITY WHERE ID = :CITY_ID"))),
          street(data.prepare(QStringLiteral("SELECT NAME FROM STREET WHERE ID = :ID_STREET"))),
          phone(data.prepare(QStringLiteral("SELECT NAME as Phone_number, Note_ID\nFROM Phone\nWHERE Phone.address_id = :ID_ADDRESS"))),
          phoneNote(data.prepare(QStringLiteral("SELECT NAME AS Phone_Info\nFROM Phone_Note\nWHERE id = :ID_Phone_Note"))),
          email(data.prepare(QStringLiteral("SELECT NAME as EMAIL\nFROM EMAIL\nWHERE EMAIL.firm_id = :ID_FIRM"))),
          www(data.prepare(QStringLiteral("SELECT NAME \nFROM WWW\nWHERE firm_id = :ID_FIRM"))),
          // The firm id is bound, where the statement of old spliced it in.
          details(data.prepare(QStringLiteral("SELECT FIRM.NOTE, PRIVATE.NAME AS PRIVATE, FIRM.HTML_PATH FROM FIRM "
                                              "INNER JOIN PRIVATE ON FIRM.PRIVATE_ID = PRIVATE.ID WHERE FIRM.ID = :ID_FIRM"))),
          fullName(data.prepare(QStringLiteral("SELECT FULL_NAME FROM FIRM_FULL_NAME WHERE FIRM_ID = :ID_FIRM"))),
          addressRubrics(data.prepare(QStringLiteral(
              "SELECT ACTIVITY.NAME AS ACTIVITY_NAME\nFROM ADDRESS_ACTIVITY, ACTIVITY\nWHERE ADDRESS_ACTIVITY.ADDRESS_ID= "
              ":ID_ADDRESS AND ACTIVITY.id=ADDRESS_ACTIVITY.ACTIVITY_ID\nORDER BY ACTIVITY_NAME ASC")))
    {
    }

    // Gives the first column of the first row, or an empty string when the id matches nothing. The
    // result is built before the Rewind guard leaves scope.
    static QString lookUp(Statement& st, const char* parameter, qint64 id, int length)
    {
        Rewind rewind(st);
        st.bind(parameter, id);
        return st.next() ? st.text(0, length) : QString();
    }
};

ReportRecordReader::ReportRecordReader(Database& data) : m_st(std::make_unique<Statements>(data)), m_data(data) {}
ReportRecordReader::~ReportRecordReader() = default;

ReportRecordReader::Batch::Batch(ReportRecordReader& reader) : m_data(reader.m_data)
{
    begin();
}

ReportRecordReader::Batch::~Batch()
{
    end();
}

// When the caller already has a transaction, m_open stays false, and end() then leaves that
// transaction alone. The flag is set after BEGIN, so a BEGIN that throws leaves nothing to roll
// back.
void ReportRecordReader::Batch::begin()
{
    // Inside a transaction of the caller the reads already share its lock.
    if (m_data.inTransaction())
        return;
    m_data.execute(QStringLiteral("BEGIN"));
    m_open = true;
}

void ReportRecordReader::Batch::end() noexcept
{
    if (!m_open)
        return;
    // Cleared before the rollback, so the destructor does nothing more if step() has already ended
    // the transaction and could not begin another.
    m_open = false;
    // Nothing was written: ending the read cannot lose anything.
    m_data.rollbackQuietly();
}

void ReportRecordReader::Batch::step()
{
    // The count is raised before the test, so 600 firms are read in transactions of 256, 256 and
    // 88.
    if (++m_count % kBatchFirms == 0) {
        end();
        begin();
    }
}

// A count of 3 gives the list "?,?,?". A count of 0 would give an empty list, which read() avoids
// by skipping the query. DISTINCT makes a rubric shared by several addresses appear once.
QString ReportRecordReader::rubricStatement(int count)
{
    QString list;
    for (int i = 0; i < count; ++i)
        list += i ? QStringLiteral(",?") : QStringLiteral("?");
    return QStringLiteral("SELECT DISTINCT(ADDRESS_ACTIVITY.ACTIVITY_ID), ACTIVITY.NAME AS ACTIVITY_NAME, ACTIVITY.ID AS "
                          "ACTIVITY_ID FROM ADDRESS_ACTIVITY, ACTIVITY WHERE ACTIVITY.id=ADDRESS_ACTIVITY.ACTIVITY_ID AND "
                          "ADDRESS_ACTIVITY.ADDRESS_ID IN (") +
           list + QStringLiteral(") ORDER BY ACTIVITY_NAME ASC");
}

// The name is taken from the caller and not looked up. An id without any rows is no error: the
// record then holds just the id and the name.
FirmRecord ReportRecordReader::read(qint32 firmId, const QString& name, const Options& options)
{
    Statements& s = *m_st;
    FirmRecord r;
    r.firmId = firmId;
    r.name = name;

    if (options.fullName) {
        Rewind rewind(s.fullName);
        s.fullName.bind(":ID_FIRM", firmId);
        if (s.fullName.next())
            r.fullName = s.fullName.text(0);
    }

    std::vector<qint32> addressIds;
    {
        Statement& a = s.address;
        Rewind rewind(a);
        a.bind(":ID_FIRM", firmId);
        // This cursor stays open while the city, street, telephone and rubric queries run inside
        // the loop. They need statements of their own, since binding this one again would lose the
        // place.
        while (a.next()) {
            RecordAddress address;
            address.id = static_cast<qint32>(a.integer(0));
            addressIds.push_back(address.id);
            QString line = Statements::lookUp(s.city, ":CITY_ID", a.integer(6), 20);
            const QString street = Statements::lookUp(s.street, ":ID_STREET", a.integer(1), 50);
            // The number as decimal text: a NULL number is empty, 0 is "0".
            const QString house = a.isNull(2) ? QString() : QString::number(a.integer(2));
            // The letter, office and note depend on both a street and a house number: without
            // either one they are left out of the line.
            if (!street.isEmpty()) {
                line += QStringLiteral(", ") + street;
                if (!house.isEmpty()) {
                    line += addressHouseTail(house, a.text(3, 5), a.text(4, 4), a.text(5, 60));
                }
            }
            // Cutting once at the end gives the same text as cutting after every part.
            line.truncate(kAddressLineLength);
            address.line = line;

            Statement& p = s.phone;
            Rewind rewindPhone(p);
            p.bind(":ID_ADDRESS", address.id);
            while (p.next()) {
                RecordPhone phone{p.text(0, 30), {}};
                // A note id of 0 means no note, which saves a lookup for such telephones.
                if (const qint64 noteId = p.integer(1); noteId != 0)
                    phone.note = Statements::lookUp(s.phoneNote, ":ID_Phone_Note", noteId, 130);
                address.phones.push_back(std::move(phone));
            }
            if (options.addressRubrics) {
                Statement& ar = s.addressRubrics;
                Rewind rewindRubrics(ar);
                ar.bind(":ID_ADDRESS", address.id);
                while (ar.next())
                    address.rubrics << ar.text(0, 80);
            }
            r.addresses.push_back(std::move(address));
        }
    }

    {
        Rewind rewind(s.email);
        s.email.bind(":ID_FIRM", firmId);
        while (s.email.next())
            r.emails << s.email.text(0, 50);
    }
    {
        Rewind rewind(s.www);
        s.www.bind(":ID_FIRM", firmId);
        while (s.www.next())
            r.sites << s.www.text(0, 50);
    }
    {
        Rewind rewind(s.details);
        s.details.bind(":ID_FIRM", firmId);
        if (s.details.next()) {
            r.note = s.details.text(0, 150);
            r.ownership = s.details.text(1, 30);
        }
    }
    // No addresses, no rubrics: the engine would give none for the empty list either.
    if (!addressIds.empty()) {
        // One statement per length of the id list, prepared on its first use: most firms have few addresses.
        const int n = static_cast<int>(addressIds.size());
        // Firms with one address and firms with three thus use two statements, each kept for later
        // firms with the same number of addresses.
        auto found = s.rubrics.find(n);
        if (found == s.rubrics.end())
            found = s.rubrics.emplace(n, m_data.prepare(rubricStatement(n))).first;
        Statement& rubrics = found->second;
        Rewind rewind(rubrics);
        // Parameters are numbered from 1 and the vector from 0, so addressIds[0] goes to parameter
        // 1.
        for (int i = 0; i < n; ++i)
            rubrics.bind(i + 1, addressIds[i]);
        while (rubrics.next())
            r.rubrics << rubrics.text(1, 80);
    }
    return r;
}

} // namespace tl
