// The reporter's state and accessors, the report factory's output forms and
// the report manager interface. Report contents come with the reports.
#include "vesk_reporter.h"

#include "fio/fio.h"
#include "rdb/rdb.h"

VESK_REPORTER::VESK_REPORTER(VESK_RTL_STAGE* stage) : m_stage(stage) {}

VESK_REPORTER::~VESK_REPORTER() = default;

RDB_TABLE_OBJECT* VESK_REPORTER::get_current_table() {
    if (m_object == nullptr) return nullptr;
    return m_object->get_kind() == RDB_OBJECT::KIND_TABLE ? static_cast<RDB_TABLE_OBJECT*>(m_object) : nullptr;
}

VESK_REPORTER* VESK_REPORTER::create(VESK_RTL_STAGE* stage) { return new VESK_REPORTER(stage); }

VESK_REPORT_FACTORY::VESK_REPORT_FACTORY(VESK_RTL_STAGE* stage) : AGENT(stage) {}

// The agent's destructor forgets the stage and detaches when still attached.
VESK_REPORT_FACTORY::~VESK_REPORT_FACTORY() = default;

void VESK_REPORT_FACTORY::output_ascii(std::brennic_ofstream& stream) {
    if (RDB_OBJECT* object = create_report_object()) {
        rdb_write_text(*object, stream);
        delete object;
    }
    stream << "\n";
}

void VESK_REPORT_FACTORY::output_html(std::brennic_ofstream& stream) {
    RDB_OBJECT* object = create_report_object();
    if (object == nullptr) return;
    // Names come from the design: escaped, and the tags closed in order.
    if (object->get_kind() != RDB_OBJECT::KIND_TABLE)
        stream << "<BR><B><U>" << rdb_html_escape(object->get_name()) << "</U></B><BR>\n";
    rdb_write_html(*object, stream);
    delete object;
}

void VESK_REPORT_FACTORY::report_to_file(VESK_REPORT_MANAGER*) {}
void VESK_REPORT_FACTORY::report_to_panel(VESK_REPORT_MANAGER*) {}
void VESK_REPORT_FACTORY::report_to_stdout(VESK_REPORT_MANAGER*) {}

VESK_REPORT_MANAGER::~VESK_REPORT_MANAGER() = default;
