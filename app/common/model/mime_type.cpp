/*
 * Finds a MIME type for a file name and sorts MIME types into the app's file classes. lookupMime
 * cuts the extension from the name and looks it up in a hash table, which mimeTable builds from
 * the constant rows on first use and which nothing changes afterwards. decodeFromMime works on the
 * MIME text alone and never consults the table. Chained, the two take "holiday.JPG" through the
 * key "jpg" to "image/jpeg" and on to FileType::image. Neither reports an error: an unknown name
 * becomes "application/octet-stream", and an unknown type becomes FileType::other.
 */
#include "common/model/mime_type.h"

#include <string_view>
#include <unordered_map>

namespace bryndle {

namespace {

// One row of the table. Both views point at string literals, which live as long as the program, so
// the hash table can hold the views without copying any text.
struct MimeRow {
  // Written without the dot, because lookupMime cuts the name just after it. A key spelled ".jpg"
  // or "JPG" would not be found for "a.jpg", whose extension arrives as "jpg".
  std::string_view extension;
  // Plain ASCII, since lookupMime widens it as Latin-1. The part up to the slash decides the class
  // for images, videos and texts, so changing it in a row can also change the FileType that
  // decodeFromMime gives.
  std::string_view mime;
};

// Our own table of the common public assignments, lower-case extensions as keys. Receivers
// only tell apart the classes that decodeFromMime names, so what matters most is that images,
// videos and texts land under "image/", "video/" and "text/".
constexpr MimeRow kMimeRows[] = {
    // Images
    {"apng", "image/apng"}, {"avif", "image/avif"}, {"bmp", "image/bmp"},
    {"cgm", "image/cgm"}, {"dib", "image/bmp"}, {"djv", "image/vnd.djvu"},
    {"djvu", "image/vnd.djvu"}, {"dng", "image/x-adobe-dng"}, {"emf", "image/emf"},
    {"exr", "image/aces"}, {"g3", "image/g3fax"}, {"gif", "image/gif"},
    {"heic", "image/heic"}, {"heics", "image/heic-sequence"}, {"heif", "image/heif"},
    {"heifs", "image/heif-sequence"}, {"ico", "image/x-icon"}, {"ief", "image/ief"},
    {"jfif", "image/jpeg"}, {"jp2", "image/jp2"}, {"jpe", "image/jpeg"},
    {"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"}, {"jpm", "image/jpm"},
    {"jpx", "image/jpx"}, {"jxl", "image/jxl"}, {"jxr", "image/jxr"},
    {"ktx", "image/ktx"}, {"ktx2", "image/ktx2"}, {"pbm", "image/x-portable-bitmap"},
    {"pct", "image/x-pict"}, {"pcx", "image/x-pcx"}, {"pgm", "image/x-portable-graymap"},
    {"pic", "image/x-pict"}, {"png", "image/png"}, {"pnm", "image/x-portable-anymap"},
    {"ppm", "image/x-portable-pixmap"}, {"psd", "image/vnd.adobe.photoshop"},
    {"ras", "image/x-cmu-raster"}, {"rgb", "image/x-rgb"}, {"svg", "image/svg+xml"},
    {"svgz", "image/svg+xml"}, {"tga", "image/x-tga"}, {"tif", "image/tiff"},
    {"tiff", "image/tiff"}, {"wbmp", "image/vnd.wap.wbmp"}, {"webp", "image/webp"},
    {"wmf", "image/wmf"}, {"xbm", "image/x-xbitmap"}, {"xcf", "image/x-xcf"},
    {"xpm", "image/x-xpixmap"}, {"xwd", "image/x-xwindowdump"}, {"cr2", "image/x-canon-cr2"},
    {"crw", "image/x-canon-crw"}, {"nef", "image/x-nikon-nef"}, {"orf", "image/x-olympus-orf"},
    {"raf", "image/x-fuji-raf"}, {"arw", "image/x-sony-arw"}, {"rw2", "image/x-panasonic-rw2"},
    // Videos
    {"3g2", "video/3gpp2"}, {"3gp", "video/3gpp"}, {"3gpp", "video/3gpp"},
    {"asf", "video/x-ms-asf"}, {"asx", "video/x-ms-asf"}, {"avi", "video/x-msvideo"},
    {"dv", "video/x-dv"}, {"f4v", "video/x-f4v"}, {"flv", "video/x-flv"},
    {"h261", "video/h261"}, {"h263", "video/h263"}, {"h264", "video/h264"},
    {"m1v", "video/mpeg"}, {"m2t", "video/mp2t"}, {"m2ts", "video/mp2t"},
    {"m2v", "video/mpeg"}, {"m4v", "video/x-m4v"}, {"mj2", "video/mj2"},
    {"mjp2", "video/mj2"}, {"mk3d", "video/x-matroska"}, {"mkv", "video/x-matroska"},
    {"mng", "video/x-mng"}, {"mov", "video/quicktime"}, {"movie", "video/x-sgi-movie"},
    {"mp4", "video/mp4"}, {"mp4v", "video/mp4"}, {"mpe", "video/mpeg"},
    {"mpeg", "video/mpeg"}, {"mpg", "video/mpeg"}, {"mpg4", "video/mp4"},
    {"mts", "video/mp2t"}, {"ogv", "video/ogg"}, {"qt", "video/quicktime"},
    {"ts", "video/mp2t"}, {"vob", "video/x-ms-vob"}, {"webm", "video/webm"},
    {"wm", "video/x-ms-wm"}, {"wmv", "video/x-ms-wmv"}, {"wmx", "video/x-ms-wmx"},
    {"wvx", "video/x-ms-wvx"},
    // Audio
    {"aac", "audio/aac"}, {"adp", "audio/adpcm"}, {"aif", "audio/x-aiff"},
    {"aifc", "audio/x-aiff"}, {"aiff", "audio/x-aiff"}, {"amr", "audio/amr"},
    {"ape", "audio/x-ape"}, {"au", "audio/basic"}, {"caf", "audio/x-caf"},
    {"flac", "audio/flac"}, {"kar", "audio/midi"}, {"m3u", "audio/x-mpegurl"},
    {"m4a", "audio/mp4"}, {"mid", "audio/midi"}, {"midi", "audio/midi"},
    {"mka", "audio/x-matroska"}, {"mp2", "audio/mpeg"}, {"mp3", "audio/mpeg"},
    {"mpga", "audio/mpeg"}, {"oga", "audio/ogg"}, {"ogg", "audio/ogg"},
    {"opus", "audio/ogg"}, {"pls", "audio/x-scpls"}, {"ra", "audio/x-pn-realaudio"},
    {"ram", "audio/x-pn-realaudio"}, {"rmi", "audio/midi"}, {"snd", "audio/basic"},
    {"spx", "audio/ogg"}, {"wav", "audio/wav"}, {"weba", "audio/webm"},
    {"wma", "audio/x-ms-wma"}, {"wax", "audio/x-ms-wax"},
    // Text and source code
    {"appcache", "text/cache-manifest"}, {"c", "text/x-c"}, {"cc", "text/x-c"},
    {"conf", "text/plain"}, {"cpp", "text/x-c"}, {"css", "text/css"},
    {"csv", "text/csv"}, {"cxx", "text/x-c"}, {"def", "text/plain"},
    {"diff", "text/x-diff"}, {"h", "text/x-c"}, {"hh", "text/x-c"},
    {"hpp", "text/x-c"}, {"htm", "text/html"}, {"html", "text/html"},
    {"ics", "text/calendar"}, {"ifb", "text/calendar"}, {"ini", "text/plain"},
    {"java", "text/x-java-source"}, {"js", "text/javascript"}, {"list", "text/plain"},
    {"log", "text/plain"}, {"markdown", "text/markdown"}, {"md", "text/markdown"},
    {"mjs", "text/javascript"}, {"patch", "text/x-diff"}, {"py", "text/x-python"},
    {"rtx", "text/richtext"}, {"s", "text/x-asm"}, {"asm", "text/x-asm"},
    {"sgm", "text/sgml"}, {"sgml", "text/sgml"}, {"shtml", "text/html"},
    {"srt", "text/plain"}, {"tsv", "text/tab-separated-values"}, {"text", "text/plain"},
    {"txt", "text/plain"}, {"uri", "text/uri-list"}, {"uris", "text/uri-list"},
    {"vcf", "text/vcard"}, {"vcard", "text/vcard"}, {"vtt", "text/vtt"},
    {"xhtml", "application/xhtml+xml"}, {"xml", "text/xml"}, {"xsl", "text/xml"},
    {"yaml", "text/yaml"}, {"yml", "text/yaml"}, {"rtf", "text/rtf"},
    {"f", "text/x-fortran"}, {"for", "text/x-fortran"}, {"f90", "text/x-fortran"},
    {"p", "text/x-pascal"}, {"pas", "text/x-pascal"}, {"etx", "text/x-setext"},
    {"uu", "text/x-uuencode"}, {"vcs", "text/x-vcalendar"}, {"jsx", "text/jsx"},
    {"less", "text/less"}, {"scss", "text/x-scss"}, {"sass", "text/x-sass"},
    {"coffee", "text/coffeescript"}, {"lua", "text/x-lua"}, {"mdx", "text/mdx"},
    // Documents
    {"pdf", "application/pdf"}, {"doc", "application/msword"},
    {"dot", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"dotx", "application/vnd.openxmlformats-officedocument.wordprocessingml.template"},
    {"xls", "application/vnd.ms-excel"}, {"xlt", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"xltx", "application/vnd.openxmlformats-officedocument.spreadsheetml.template"},
    {"xlsm", "application/vnd.ms-excel.sheet.macroenabled.12"},
    {"ppt", "application/vnd.ms-powerpoint"}, {"pps", "application/vnd.ms-powerpoint"},
    {"pot", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"ppsx", "application/vnd.openxmlformats-officedocument.presentationml.slideshow"},
    {"potx", "application/vnd.openxmlformats-officedocument.presentationml.template"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"odp", "application/vnd.oasis.opendocument.presentation"},
    {"odg", "application/vnd.oasis.opendocument.graphics"},
    {"odf", "application/vnd.oasis.opendocument.formula"},
    {"odc", "application/vnd.oasis.opendocument.chart"},
    {"odb", "application/vnd.oasis.opendocument.database"},
    {"ott", "application/vnd.oasis.opendocument.text-template"},
    {"epub", "application/epub+zip"}, {"mobi", "application/x-mobipocket-ebook"},
    {"azw", "application/vnd.amazon.ebook"}, {"ps", "application/postscript"},
    {"eps", "application/postscript"}, {"ai", "application/postscript"},
    {"tex", "application/x-tex"}, {"latex", "application/x-latex"},
    {"dvi", "application/x-dvi"}, {"texi", "application/x-texinfo"},
    {"texinfo", "application/x-texinfo"}, {"wpd", "application/vnd.wordperfect"},
    {"pages", "application/vnd.apple.pages"}, {"numbers", "application/vnd.apple.numbers"},
    {"key", "application/vnd.apple.keynote"}, {"xps", "application/vnd.ms-xpsdocument"},
    {"oxps", "application/oxps"}, {"chm", "application/vnd.ms-htmlhelp"},
    {"one", "application/onenote"}, {"vsd", "application/vnd.visio"},
    {"vsdx", "application/vnd.ms-visio.drawing"}, {"mpp", "application/vnd.ms-project"},
    // Archives and packages
    {"7z", "application/x-7z-compressed"}, {"ace", "application/x-ace-compressed"},
    {"apk", "application/vnd.android.package-archive"}, {"arj", "application/x-arj"},
    {"bz", "application/x-bzip"}, {"bz2", "application/x-bzip2"},
    {"cab", "application/vnd.ms-cab-compressed"}, {"cpio", "application/x-cpio"},
    {"deb", "application/vnd.debian.binary-package"}, {"dmg", "application/x-apple-diskimage"},
    {"gz", "application/gzip"}, {"tgz", "application/gzip"}, {"iso", "application/x-iso9660-image"},
    {"jar", "application/java-archive"}, {"lha", "application/x-lzh-compressed"},
    {"lz", "application/x-lzip"}, {"lzh", "application/x-lzh-compressed"},
    {"lzma", "application/x-lzma"}, {"msi", "application/x-msdownload"},
    {"rar", "application/vnd.rar"}, {"rpm", "application/x-rpm"},
    {"shar", "application/x-shar"}, {"tar", "application/x-tar"},
    {"xz", "application/x-xz"}, {"z", "application/x-compress"},
    {"zip", "application/zip"}, {"zst", "application/zstd"},
    {"appx", "application/appx"}, {"msix", "application/msix"},
    {"crx", "application/x-chrome-extension"}, {"xpi", "application/x-xpinstall"},
    // Programs, data and the web
    {"bin", "application/octet-stream"}, {"class", "application/java-vm"},
    {"com", "application/x-msdownload"}, {"dll", "application/x-msdownload"},
    {"exe", "application/x-msdownload"}, {"bat", "application/x-msdownload"},
    {"so", "application/octet-stream"}, {"o", "application/octet-stream"},
    {"wasm", "application/wasm"}, {"json", "application/json"},
    {"jsonld", "application/ld+json"}, {"map", "application/json"},
    {"geojson", "application/geo+json"}, {"webmanifest", "application/manifest+json"},
    {"atom", "application/atom+xml"}, {"rss", "application/rss+xml"},
    {"rdf", "application/rdf+xml"}, {"xslt", "application/xslt+xml"},
    {"dtd", "application/xml-dtd"}, {"gpx", "application/gpx+xml"},
    {"kml", "application/vnd.google-earth.kml+xml"},
    {"kmz", "application/vnd.google-earth.kmz"}, {"swf", "application/x-shockwave-flash"},
    {"sh", "application/x-sh"}, {"csh", "application/x-csh"},
    {"php", "application/x-httpd-php"}, {"pl", "application/x-perl"},
    {"rb", "application/x-ruby"}, {"sql", "application/sql"},
    {"sqlite", "application/vnd.sqlite3"}, {"db", "application/octet-stream"},
    {"torrent", "application/x-bittorrent"}, {"pem", "application/x-pem-file"},
    {"crt", "application/x-x509-ca-cert"}, {"cer", "application/pkix-cert"},
    {"der", "application/x-x509-ca-cert"}, {"p12", "application/x-pkcs12"},
    {"pfx", "application/x-pkcs12"}, {"p7b", "application/x-pkcs7-certificates"},
    {"gpg", "application/pgp-encrypted"}, {"asc", "application/pgp-signature"},
    {"sig", "application/pgp-signature"},
    {"ogx", "application/ogg"}, {"mpd", "application/dash+xml"},
    {"m3u8", "application/vnd.apple.mpegurl"}, {"ttf", "font/ttf"},
    {"otf", "font/otf"}, {"woff", "font/woff"}, {"woff2", "font/woff2"},
    {"eot", "application/vnd.ms-fontobject"}, {"ttc", "font/collection"},
    // Models
    {"gltf", "model/gltf+json"}, {"glb", "model/gltf-binary"}, {"obj", "model/obj"},
    {"stl", "model/stl"}, {"3mf", "model/3mf"}, {"usdz", "model/vnd.usdz+zip"},
    {"wrl", "model/vrml"}, {"vrml", "model/vrml"}, {"iges", "model/iges"},
    {"igs", "model/iges"}, {"mesh", "model/mesh"}, {"dae", "model/vnd.collada+xml"},
    // Mail and calendars
    {"eml", "message/rfc822"}, {"mht", "message/rfc822"}, {"mhtml", "message/rfc822"},
    {"msg", "application/vnd.ms-outlook"},
};

// Answers the rows as a hash table, so that a lookup need not walk the whole list. The table is
// built by the first call and shared by later ones. Initialisation of a local static runs once
// even when several threads arrive together, and after it the map is only read, so callers need no
// lock of their own.
const std::unordered_map<std::string_view, std::string_view>& mimeTable() {
  static const auto* table = [] {
    // Held through a pointer and kept until the process ends: no destructor runs for the map at
    // exit, so a lookup made while other static objects are being destroyed still finds it whole.
    auto* map = new std::unordered_map<std::string_view, std::string_view>();
    // emplace leaves an existing key alone, so if an extension is listed twice, the upper row
    // wins. A second "ts" row added further down would have no effect; to change a type, edit the
    // row that is there.
    for (const auto& row : kMimeRows) map->emplace(row.extension, row.mime);
    return map;
  }();
  return *table;
}

}  // namespace

// The MIME type for a file name, judged by the name alone; the file is not opened. Only the text
// after the last dot counts, in any letter case: "backup.tar.gz" is looked up as "gz" and gives
// "application/gzip", and ".html" gives "text/html". The result is never empty, not even for an
// empty name, which finds no row and gets the general type.
QString lookupMime(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  // Without a dot, or with nothing after the last one, the whole name becomes the key, unchanged
  // in case. So a bare "txt" is treated as an extension and gives "text/plain", while "TXT" finds
  // no row. For "photo." the dot is at 5 and the size is 6, so 5 + 1 < 6 fails and the key is
  // "photo.", which no row has.
  const QString extension =
      dot >= 0 && dot + 1 < fileName.size() ? fileName.mid(dot + 1).toLower() : fileName;
  // The table is keyed by bytes, so the UTF-16 text is converted first. This array must stay alive
  // until the search is done, because the view passed to find points into it.
  const QByteArray key = extension.toUtf8();
  const auto& table = mimeTable();
  auto found = table.find(std::string_view(key.constData(), static_cast<std::size_t>(key.size())));
  // The general type for unknown bytes. decodeFromMime has no case for it, so such a file ends up
  // as FileType::other.
  if (found == table.end()) return QStringLiteral("application/octet-stream");
  // A string_view carries no promise of a terminating zero, so the length is passed along. The
  // QString made here owns its text and does not depend on the table.
  return QString::fromLatin1(found->second.data(), static_cast<qsizetype>(found->second.size()));
}

// Sorts a MIME type into one of the six file classes. The comparisons are case-sensitive, so
// "IMAGE/PNG" gives `other`. No text can satisfy two of the tests, so their order does not affect
// the result.
FileType decodeFromMime(const QString& mime) {
  // The slash belongs to the prefix, so that only the full top-level type matches. Anything may
  // follow it: a subtype missing from the table, such as "image/x-new", still counts as an image.
  if (mime.startsWith(QLatin1String("image/"))) return FileType::image;
  if (mime.startsWith(QLatin1String("video/"))) return FileType::video;
  // Compared as a whole, unlike the prefix tests: with a parameter added, as in "application/pdf;
  // version=1", the text no longer matches and falls through to `other`.
  if (mime == QLatin1String("application/pdf")) return FileType::pdf;
  // A prefix test, so parameters do no harm here: "text/plain; charset=utf-8" is still text.
  // Source code and web pages listed under "text/" land here too, while "json" and "xhtml" are
  // listed under "application/" and do not.
  if (mime.startsWith(QLatin1String("text/"))) return FileType::text;
  // Must stay the same text as the "apk" row of the table; if one changes without the other,
  // packages found by lookupMime turn into `other`.
  if (mime == QLatin1String("application/vnd.android.package-archive")) return FileType::apk;
  // Audio, archives, fonts, office documents and an empty text all arrive here, since FileType has
  // no class for them.
  return FileType::other;
}

}  // namespace bryndle
