// Packages, interpreters, command trampolines, and the error and print
// channels of the Tcl binding library.
#include "atcl/atcl.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <new>

#include "gen/gen.h"
#include "msg/msg.h"

namespace {

// Records Tcl commands by package, creates them in an interpreter, and runs each call through one
// trampoline that turns C++ exceptions into Tcl errors. A package is set up by a begin call, then
// registration or unregistration, then an end call; the open setup and the package table are
// process-wide and share one mutex. During a call, thread-local stacks hold the calling
// interpreter and its error texts, which are settled into the interpreter's result when the call
// finishes. Printed text goes to the sink if one is set, else to Tcl's standard channels, else to
// stdio.
[[noreturn]] void atcl_internal_error(const std::string& condition, int line) {
    MSG_INTERNAL_ERROR::report(condition, "ATCL", __FILE__, line);
}

struct ATCL_PACKAGE {
    std::string version;
    std::string library;
    std::string module;
    // Pointers only: the same address also becomes the command's client data in Tcl, so a callback
    // table must outlive both this record and the commands made from it.
    std::vector<const ATCL_CALLBACK*> commands;
};

struct ATCL_SETUP {
    bool open = false;
    std::string package;
    // While this is true, atcl_register_callbacks refuses to run.
    bool unregistering = false;
};

// Guards the package table and g_setup. It is not recursive, so a function that holds it must not
// call another that locks it; atcl_get_interpreter takes no lock and may be called under it.
std::mutex g_package_mutex;
std::map<std::string, ATCL_PACKAGE>& atcl_packages() {
    static std::map<std::string, ATCL_PACKAGE> packages;
    return packages;
}
ATCL_SETUP g_setup;

// The program's interpreter, and the interpreters made current by running
// commands and scopes on this thread (innermost last).
Tcl_Interp* g_program_interp = nullptr;
thread_local std::vector<Tcl_Interp*> t_scopes;

// The error texts handed over during one command call.
struct ATCL_CALL_FRAME {
    Tcl_Interp* interp;
    std::vector<std::string> errors;
};
// Points at frames that live inside ATCL_CALL objects on the stack, so each entry must be popped
// before its object is gone.
thread_local std::vector<ATCL_CALL_FRAME*> t_calls;

std::function<void(bool, const std::string&)>& atcl_output_sink() {
    static std::function<void(bool, const std::string&)> sink;
    return sink;
}

void atcl_write(bool is_error, const std::string& text) {
    if (atcl_output_sink()) {
        atcl_output_sink()(is_error, text);
        return;
    }
    // Through the interpreter's own channels when there is one, so these
    // texts keep their place among the script's own "puts" output.
    if (atcl_get_interpreter() != nullptr) {
        // Tcl may have no such channel; the text then falls through to stdio below.
        if (Tcl_Channel channel = Tcl_GetStdChannel(is_error ? TCL_STDERR : TCL_STDOUT)) {
            Tcl_WriteChars(channel, text.data(), static_cast<int>(text.size()));
            if (is_error)
                Tcl_Flush(channel);
            return;
        }
    }
    FILE* out = is_error ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

std::string atcl_vformat(const char* format, va_list args) {
    if (format == nullptr)
        return {};
    va_list copy;
    // The measuring pass uses up the list it is given, so it works on a copy and leaves args for
    // the pass that writes. For "%d" with 42 the first pass returns 2, the buffer gets 3 bytes to
    // hold the NUL, and the text is then cut back to 2.
    va_copy(copy, args);
    int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A formatting error (negative) and an empty text both come back as an empty string.
    if (size <= 0)
        return {};
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(size));
    return text;
}

std::string atcl_join(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) {
        // The test is on the text so far, not on the position: {"", "a"} gives "a" without a
        // leading break, while {"a", "", "b"} keeps its blank line.
        if (!joined.empty())
            joined += '\n';
        joined += line;
    }
    return joined;
}

// Makes the calling interpreter current and collects the error texts of one
// command call; finish() settles what the caller sees.
class ATCL_CALL {
public:
    explicit ATCL_CALL(Tcl_Interp* interp) : m_frame{interp, {}} {
        // Both stacks are popped without a check of what is on top, so these objects must end in
        // the reverse order of their making, as locals do.
        t_scopes.push_back(interp);
        t_calls.push_back(&m_frame);
    }
    ~ATCL_CALL() {
        t_calls.pop_back();
        t_scopes.pop_back();
    }
    int finish(int status) {
        if (m_frame.errors.empty())
            return status;
        Tcl_Interp* interp = m_frame.interp;
        std::string joined = atcl_join(m_frame.errors);
        std::string current = Tcl_GetStringResult(interp);
        if (status == TCL_OK) {
            // The command's result is its value; the texts still reach the user.
            for (const std::string& text : m_frame.errors)
                atcl_write(true, text + "\n");
            // The result is still what atcl_error_msg_impl put there, so the command set no value
            // of its own; left in place, the error text would be taken for the value of a
            // successful command.
            if (current == joined)
                Tcl_ResetResult(interp);
            return status;
        }
        // Each status other than TCL_OK comes here. Texts already in the result are not repeated;
        // if the command replaced them, they go in front: errors "A" and "B" with result "C" give
        // "A\nB\nC".
        if (current.find(joined) == std::string::npos) {
            std::string text = current.empty() ? joined : joined + "\n" + current;
            Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
        }
        return status;
    }

private:
    ATCL_CALL_FRAME m_frame;
};

// A command that ran out of memory: what ran out, the steps it was in
// (innermost first, with the design object where the step names one) and
// what the user can do. The memory the command held is free again by now;
// should even this text not fit, the plain one goes out.
void atcl_post_out_of_memory(Tcl_Interp* interp, const char* command) noexcept {
    constexpr size_t steps_shown = 6;
    // The function is noexcept, so an exception leaving it would end the process. Building the
    // long text allocates and may throw again; the last handler drops even the short one, and the
    // caller still returns TCL_ERROR.
    try {
        std::string where;
        const std::vector<std::string> steps = gen_profile_unwound_scopes();
        for (size_t i = 0; i < steps.size() && i < steps_shown; ++i)
            where += (i == 0 ? " in " : ", within ") + steps[i];
        atcl_error_msg_impl(interp,
                            "ERROR: Command %s stopped: the process ran out of memory%s. Free memory, raise the "
                            "process's memory limit (ulimit -v) or synthesize the design in smaller partitions",
                            command, where.c_str());
    } catch (...) {
        try {
            atcl_error_msg_impl(interp, "ERROR: Command %s stopped: the process ran out of memory", command);
        } catch (...) {
        }
    }
}

int atcl_call_handler(const ATCL_CALLBACK* callback, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    // Made outside the try block so that its frame is still on the stack when the handlers below
    // post their messages, and finish() can settle those too.
    ATCL_CALL call(interp);
    int status = TCL_ERROR;
    try {
        if (callback->object_proc != nullptr) {
            status = callback->object_proc(nullptr, interp, objc, objv);
        } else {
            // The extra element keeps argv null-terminated, as C string commands expect. The
            // strings belong to the Tcl objects and are only borrowed for the call.
            std::vector<const char*> argv(static_cast<size_t>(objc) + 1, nullptr);
            for (int i = 0; i < objc; ++i)
                argv[static_cast<size_t>(i)] = Tcl_GetString(objv[i]);
            status = callback->string_proc(nullptr, interp, objc, argv.data());
        }
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the one for std::exception, the base of std::bad_alloc,
        // which would otherwise take the exception and lose the out-of-memory report.
        atcl_post_out_of_memory(interp, callback->name);
        status = TCL_ERROR;
    } catch (const std::exception& e) {
        // Never let an exception unwind through Tcl's C frames.
        atcl_error_msg_impl(interp, "ERROR: Command %s stopped: %s", callback->name, e.what());
        status = TCL_ERROR;
    } catch (...) {
        atcl_error_msg_impl(interp, "ERROR: Command %s stopped by an unknown exception", callback->name);
        status = TCL_ERROR;
    }
    return call.finish(status);
}

int atcl_command_trampoline(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return atcl_call_handler(static_cast<const ATCL_CALLBACK*>(data), interp, objc, objv);
}

void atcl_create_command(Tcl_Interp* interp, const ATCL_CALLBACK* callback) {
    // Tcl's client data is a plain void pointer, hence the cast; the trampoline turns it back into
    // a const callback. No delete procedure is given, so deleting the command leaves the callback
    // alone.
    Tcl_CreateObjCommand(interp, callback->name, atcl_command_trampoline,
                         const_cast<ATCL_CALLBACK*>(callback), nullptr);
}

void atcl_forget_program_interp(ClientData, Tcl_Interp* interp) {
    if (g_program_interp == interp)
        g_program_interp = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Packages
// ---------------------------------------------------------------------------

namespace {

// Position in the process's list of loaded objects (load order) of the
// object holding the address; -1 when none does.
int atcl_load_position(const void* address) {
    struct SEARCH {
        uintptr_t address;
        int index = 0;
        int found = -1;
    } search{reinterpret_cast<uintptr_t>(address)};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<SEARCH*>(data);
            for (int i = 0; i < info->dlpi_phnum && s->found < 0; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                // Segment addresses are relative to where the object was loaded, and the end is
                // exclusive: base 0x1000, offset 0x200 and size 0x100 cover 0x1200 to 0x12ff.
                uintptr_t start = info->dlpi_addr + segment.p_vaddr;
                if (segment.p_type == PT_LOAD && s->address >= start && s->address < start + segment.p_memsz)
                    s->found = s->index;
            }
            ++s->index;
            // A nonzero return stops the walk at the object that was found.
            return s->found >= 0 ? 1 : 0;
        },
        &search);
    return search.found;
}

}  // namespace

// A library that came into the process after Tcl did was loaded by a
// running Tcl application (Tcl's own "load", as in a tclsh), which finds the
// package's entry points itself; Tcl holds its loader lock meanwhile, so
// declaring a static package from the library's start-up would block. A
// library loaded before Tcl (with the program, or before Tcl came in) is
// part of a program that embeds Tcl and declares its packages statically.
__attribute__((noinline)) bool atcl_is_dynamically_loading() {
    // The return address lies in the library that made the call. Inlined, this function would
    // yield the address of its caller's caller, perhaps in another library, which is why it is
    // marked noinline.
    int caller = atcl_load_position(__builtin_return_address(0));
    int tcl = atcl_load_position(reinterpret_cast<const void*>(&Tcl_StaticPackage));
    // With Tcl at position 3, a caller at 7 gives true and a caller at 2 gives false. An address
    // that was not found, or a caller in the same object as Tcl, also gives false.
    return caller >= 0 && tcl >= 0 && tcl < caller;
}

void atcl_begin_package_setup(const char* package, const char* version, const char* library, const char* module,
                              bool unregistering) {
    std::lock_guard<std::mutex> lock(g_package_mutex);
    if (package == nullptr || *package == '\0')
        atcl_internal_error("package != 0", __LINE__);
    // Only one setup can be open in the whole process, since the calls that follow take the
    // package from g_setup instead of being told its name.
    if (g_setup.open)
        atcl_internal_error("atcl_begin_package_setup: the setup of package " + g_setup.package +
                                " is still open",
                            __LINE__);
    g_setup = ATCL_SETUP{true, package, unregistering};
    ATCL_PACKAGE& record = atcl_packages()[package];
    // A null argument keeps what an earlier setup recorded, so a later setup of the same package
    // need not repeat these texts.
    if (version != nullptr)
        record.version = version;
    if (library != nullptr)
        record.library = library;
    if (module != nullptr)
        record.module = module;
}

void atcl_end_package_setup() {
    std::lock_guard<std::mutex> lock(g_package_mutex);
    if (!g_setup.open)
        atcl_internal_error("atcl_end_package_setup without atcl_begin_package_setup", __LINE__);
    // Closes the setup only; the package's record and its commands stay in the table.
    g_setup = ATCL_SETUP{};
}

void atcl_register_callbacks(const ATCL_CALLBACK* callbacks) {
    std::lock_guard<std::mutex> lock(g_package_mutex);
    if (!g_setup.open || g_setup.unregistering)
        atcl_internal_error("atcl_register_callbacks outside a package registration", __LINE__);
    if (callbacks == nullptr)
        atcl_internal_error("callbacks != 0", __LINE__);
    ATCL_PACKAGE& package = atcl_packages()[g_setup.package];
    Tcl_Interp* interp = atcl_get_interpreter();
    // The table ends at an entry whose three fields are all null. An entry that lacks only its
    // name is reported as an error, not taken for the end.
    for (const ATCL_CALLBACK* callback = callbacks;
         callback->name != nullptr || callback->string_proc != nullptr || callback->object_proc != nullptr;
         ++callback) {
        if (callback->name == nullptr || *callback->name == '\0')
            atcl_internal_error("a command of package " + g_setup.package + " has no name", __LINE__);
        // Equal truth values mean that both procedures are set or both are missing; the call
        // handler relies on exactly one being there.
        if ((callback->string_proc != nullptr) == (callback->object_proc != nullptr))
            atcl_internal_error(std::string("command ") + callback->name +
                                    " must have exactly one of string_proc and object_proc",
                                __LINE__);
        bool known = false;
        // A name registered again takes over the old entry in its old position, so a package lists
        // each name once and unregistering deletes it once.
        for (const ATCL_CALLBACK*& recorded : package.commands) {
            if (std::strcmp(recorded->name, callback->name) == 0) {
                recorded = callback;
                known = true;
            }
        }
        if (!known)
            package.commands.push_back(callback);
        // With no current interpreter the command is only recorded here, not created.
        if (interp != nullptr)
            atcl_create_command(interp, callback);
    }
}

void atcl_unregister_package(Tcl_Interp* interp) {
    std::lock_guard<std::mutex> lock(g_package_mutex);
    if (!g_setup.open)
        atcl_internal_error("atcl_unregister_package outside a package setup", __LINE__);
    if (interp == nullptr)
        atcl_internal_error("interp != 0", __LINE__);
    // The commands stay recorded, and Tcl's answer for a name it does not have is ignored, so
    // running this twice does no harm.
    for (const ATCL_CALLBACK* callback : atcl_packages()[g_setup.package].commands)
        Tcl_DeleteCommand(interp, callback->name);
}

std::vector<std::string> atcl_package_commands(const char* package) {
    std::lock_guard<std::mutex> lock(g_package_mutex);
    std::vector<std::string> names;
    // Looks up with find, as indexing would add an empty record for an unknown package. Null is
    // treated as the empty name, which atcl_begin_package_setup refuses, so it yields an empty
    // list.
    auto found = atcl_packages().find(package ? package : "");
    if (found == atcl_packages().end())
        return names;
    for (const ATCL_CALLBACK* callback : found->second.commands)
        names.emplace_back(callback->name);
    return names;
}

// ---------------------------------------------------------------------------
// Interpreters
// ---------------------------------------------------------------------------

Tcl_Interp* atcl_get_interpreter() {
    // With program interpreter A and a command running in B on this thread, this returns B until
    // the command ends and then A; a thread without scopes gets A throughout.
    if (!t_scopes.empty())
        return t_scopes.back();
    return g_program_interp;
}

void atcl_set_interpreter(Tcl_Interp* interp) {
    // The deletion callback follows the pointer: it is taken off the old interpreter and put on
    // the new one, so the pointer is cleared when its interpreter is deleted. Setting the same
    // interpreter again changes nothing, which avoids a second callback; null just clears the
    // pointer.
    if (g_program_interp != nullptr && g_program_interp != interp)
        Tcl_DontCallWhenDeleted(g_program_interp, atcl_forget_program_interp, nullptr);
    if (interp != nullptr && interp != g_program_interp)
        Tcl_CallWhenDeleted(interp, atcl_forget_program_interp, nullptr);
    g_program_interp = interp;
}

// A null interpreter is pushed as well and hides the program's interpreter until the scope ends.
ATCL_INTERPRETER_SCOPE::ATCL_INTERPRETER_SCOPE(Tcl_Interp* interp) { t_scopes.push_back(interp); }
ATCL_INTERPRETER_SCOPE::~ATCL_INTERPRETER_SCOPE() { t_scopes.pop_back(); }

// ---------------------------------------------------------------------------
// Output and evaluation
// ---------------------------------------------------------------------------

void atcl_error_msg_impl(Tcl_Interp* interp, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = atcl_vformat(format, args);
    va_end(args);
    if (interp == nullptr)
        interp = atcl_get_interpreter();
    if (interp == nullptr) {
        atcl_write(true, text + "\n");
        return;
    }
    // Searches from the innermost call outwards for one in this interpreter, so a message meant
    // for an outer interpreter joins that call's texts even while a nested call runs in another.
    for (auto frame = t_calls.rbegin(); frame != t_calls.rend(); ++frame) {
        if ((*frame)->interp != interp)
            continue;
        (*frame)->errors.push_back(text);
        // The result is set at once from all the texts so far; finish() later compares against
        // this same joined form to see whether the command replaced it.
        std::string joined = atcl_join((*frame)->errors);
        Tcl_SetObjResult(interp, Tcl_NewStringObj(joined.c_str(), static_cast<int>(joined.size())));
        return;
    }
    // No call is running in this interpreter on this thread, so there is no frame to collect in
    // and the text is added to the present result: "A" then "B" gives "A\nB".
    std::string current = Tcl_GetStringResult(interp);
    if (!current.empty())
        text = current + "\n" + text;
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
}

void atcl_print_msg_impl(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = atcl_vformat(format, args);
    va_end(args);
    // The text goes out as formatted; no line end is added.
    atcl_write(false, text);
}

int atcl_post(const char* command, bool print_result, std::string* result) {
    if (command == nullptr)
        atcl_internal_error("command != 0", __LINE__);
    Tcl_Interp* interp = atcl_get_interpreter();
    if (interp == nullptr) {
        if (result != nullptr)
            *result = "no Tcl interpreter";
        return TCL_ERROR;
    }
    // Saves the result and error state, so that a command which posts another does not lose its
    // own result to it.
    Tcl_InterpState saved = Tcl_SaveInterpState(interp, TCL_OK);
    int status = Tcl_EvalEx(interp, command, -1, TCL_EVAL_GLOBAL);
    // Copied before the restore, which replaces the result this string belongs to.
    std::string text = Tcl_GetStringResult(interp);
    Tcl_RestoreInterpState(interp, saved);
    if (result != nullptr)
        *result = text;
    if (print_result && !text.empty())
        atcl_write(status != TCL_OK, text + "\n");
    return status;
}

int atcl_tcl_eval(Tcl_Interp* interp, const char* script, bool print_errors) {
    if (script == nullptr)
        atcl_internal_error("script != 0", __LINE__);
    if (interp == nullptr)
        interp = atcl_get_interpreter();
    if (interp == nullptr)
        return TCL_ERROR;
    // Unlike atcl_post, this saves nothing: the script's result or error stays in the interpreter
    // for the caller to read.
    int status = Tcl_EvalEx(interp, script, -1, TCL_EVAL_GLOBAL);
    if (status != TCL_OK && print_errors)
        atcl_write(true, std::string(Tcl_GetStringResult(interp)) + "\n");
    return status;
}

void atcl_set_output(std::function<void(bool is_error, const std::string& text)> sink) {
    // An empty function removes the sink, and atcl_write goes back to the Tcl channels or stdio.
    atcl_output_sink() = std::move(sink);
}
