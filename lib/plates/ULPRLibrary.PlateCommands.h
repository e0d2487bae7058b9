#pragma once
// The messages with which a client of the video-management server reads and
// edits plate lists, registered plates and plate category groups, fetches a
// stored reading, corrects or categorizes it and enters a plate by hand.

namespace sentrova::plates {

// Registers the 39 plate, list and category messages; called by the unit's
// command-registration procedure.
void RegisterLPRPlateCommandClasses();

}  // namespace sentrova::plates
