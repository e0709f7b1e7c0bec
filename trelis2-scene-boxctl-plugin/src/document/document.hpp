// The face of document/ for the administration program: the scene document's model, its reading
// and writing, the box module's own status, the fixed paths, the places of bytes in its text and of
// values in its model, and the strict JSON reading that every reader of the system's JSON files
// shares (which brings document/json_assert.hpp before RapidJSON's headers).
#pragma once

#include "document/box_module.hpp"
#include "document/document_place.hpp"
#include "document/json_format.hpp"
#include "document/json_reading.hpp"
#include "document/policy.hpp"
#include "document/policy_json.hpp"
#include "document/scene_paths.hpp"
#include "document/text_lines.hpp"
