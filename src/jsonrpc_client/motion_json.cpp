/*
 * Supplies the nlohmann to_json conversions that turn SpiralParameters and CircleParameters into
 * JSON objects keyed by field name, which moveSpiral and moveCircle2 rely on when they nest these
 * records under param.
 */
#include "jsonrpc_client/motion_json.h"

namespace zarn {
namespace common_interface {

void to_json(nlohmann::json& j, const SpiralParameters& p) {
  j = {{"frame", p.frame}, {"plane", p.plane}, {"angle", p.angle}, {"spiral", p.spiral}, {"helix", p.helix}};
}

void to_json(nlohmann::json& j, const CircleParameters& p) {
  j = {{"pose_via", p.pose_via},
       {"pose_to", p.pose_to},
       {"a", p.a},
       {"v", p.v},
       {"blend_radius", p.blend_radius},
       {"duration", p.duration},
       {"helix", p.helix},
       {"spiral", p.spiral},
       {"direction", p.direction},
       {"loop_times", p.loop_times}};
}

}  // namespace common_interface
}  // namespace zarn
