// Posting a built message at a place in the user's sources: an instance
// name or a design unit. Each takes the message, posts it to the report
// (null = default report), deletes it and returns whether it was posted.
#pragma once

#include <string>

class MSG_POST;
class MSG_REPORT;
class HDB_INSTANCE_NAME;
class HDB_ENTITY;
class DDM_INSTANCE;
class DDM_MODULE;

bool vesk_post_msg_at_iname(MSG_POST* msg, HDB_INSTANCE_NAME** iname, MSG_REPORT* report);
// The design units of the hierarchy database are its entities.
bool vesk_post_msg_at_design_unit(MSG_POST* msg, HDB_ENTITY** unit, MSG_REPORT* report);

// Splits an assignment origin "file:line" at its last ':'. The line is 0
// when there is no ':' or the text after it is not a decimal int.
void vesk_split_assignment_origin(const char* origin, std::string& file, int& line);

// Adds the source location of a design-model instance or module to a message
// (nothing when the model keeps none for it).
void vesk_add_instance_msg_location(MSG_POST* message, const DDM_INSTANCE* instance);
void vesk_add_module_msg_location(MSG_POST* message, const DDM_MODULE* module);
