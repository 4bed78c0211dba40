// Level 60 of the sample data set, the medical facility: the isolation cell, the corridor, the
// surgery and the lift, their pads and zones, and the level data file with the player's start,
// the guards and the doctors.
#pragma once
#include <string>
#include <vector>

namespace datakit {
struct PropTableRow;
}

namespace mkdata {

bool writeSampleMedicalLevel(const std::string& out, std::string* error);
// The facility's objects in the shared prop table, and their models.
void addMedicalPropRows(std::vector<datakit::PropTableRow>& rows);
bool writeMedicalModels(const std::string& out, std::string* error);

}  // namespace mkdata
