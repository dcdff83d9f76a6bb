/*
 * Looks a disc up through libcddb and copies the chosen match into a plain result. The target
 * decides between CDDBP, HTTP and HTTP through a proxy; the disc is built from its offsets and
 * length, queried, moved on to the wanted match and read. Failure at the query, the stepping or
 * the read ends in one branch that reports libcddb's error text.
 */
#include "tests/remote/libcddb_lookup.h"

#include <cddb/cddb.h>

namespace vcddb::test {

LibcddbResult LibcddbLookup(const LibcddbTarget& target, const std::vector<int>& offsets, int seconds,
                            int matchIndex) {
  LibcddbResult result;
  cddb_log_set_level(CDDB_LOG_CRITICAL);
  cddb_conn_t* conn = cddb_new();
  // With the cache on, libcddb could answer from local files and the test server would not be
  // asked.
  cddb_cache_disable(conn);
  cddb_set_email_address(conn, "tester@example.org");
  cddb_set_timeout(conn, 5);
  cddb_set_server_name(conn, target.server.c_str());
  cddb_set_server_port(conn, target.port);
  if (target.way != LibcddbTarget::Cddbp) {
    cddb_http_enable(conn);
    cddb_set_http_path_query(conn, target.path.c_str());
  }
  if (target.way == LibcddbTarget::HttpProxy) {
    cddb_http_proxy_enable(conn);
    cddb_set_http_proxy_server_name(conn, target.proxy.c_str());
    cddb_set_http_proxy_server_port(conn, target.proxyPort);
  }
  cddb_disc_t* disc = cddb_disc_new();
  cddb_disc_set_length(disc, static_cast<unsigned>(seconds));
  for (int offset : offsets) {
    cddb_track_t* track = cddb_track_new();
    cddb_track_set_frame_offset(track, offset);
    cddb_disc_add_track(disc, track);
  }
  // The ID is worked out from the tracks and the length, so both must be set before this.
  cddb_disc_calc_discid(disc);
  int matches = cddb_query(conn, disc);
  // Running out of matches sets the count to 0, which skips the read below.
  for (int i = 0; i < matchIndex && matches > 0; ++i)
    if (!cddb_query_next(conn, disc)) matches = 0;
  if (matches > 0 && cddb_read(conn, disc)) {
    result.found = true;
    char id[16];
    std::snprintf(id, sizeof id, "%08x", cddb_disc_get_discid(disc));
    result.discId = id;
    result.category = cddb_disc_get_category_str(disc);
    const char* artist = cddb_disc_get_artist(disc);
    const char* title = cddb_disc_get_title(disc);
    result.artist = artist ? artist : "";
    result.title = title ? title : "";
    for (cddb_track_t* t = cddb_disc_get_track_first(disc); t != nullptr; t = cddb_disc_get_track_next(disc)) {
      const char* name = cddb_track_get_title(t);
      result.tracks.emplace_back(name ? name : "");
    }
  } else {
    result.error = cddb_error_str(cddb_errno(conn));
  }
  cddb_disc_destroy(disc);
  cddb_destroy(conn);
  return result;
}

}  // namespace vcddb::test
