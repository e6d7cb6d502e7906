/*
 * Feeds raw request bytes to RequestParser and target strings to parseRequestTarget and compares
 * the results. A parser takes its header first, through feedHeader, until headerDone or failure
 * holds; then feedBody takes body bytes and takeBody hands over what has gathered. Both feed calls
 * return how many bytes they used, so the caller keeps the remainder and offers it again or treats
 * it as the start of the next request.
 */
#include "provider/network/server/request_parser.h"

#include <gtest/gtest.h>

#include "provider/network/server/http_limits.h"
#include "provider/network/server/request_target.h"

namespace bryndle {
namespace {

// Feeds `bytes` in pieces of `step`, the way they may arrive from a socket.
std::size_t feedHeaderInPieces(RequestParser& parser, QByteArray& pending, const QByteArray& bytes,
                               int step) {
  std::size_t total = 0;
  // The loop stops once the header is complete or refused, so later pieces are not appended to
  // `pending`; the caller has to find them in `bytes` itself.
  for (qsizetype at = 0; at < bytes.size() && !parser.headerDone() && !parser.failure();
       at += step) {
    pending += bytes.mid(at, step);
    const std::size_t used =
        parser.feedHeader(pending.constData(), static_cast<std::size_t>(pending.size()));
    // Bytes the parser did not use stay at the front and are offered again, joined with the next
    // piece. After the last header piece, what stays here is the start of the body.
    pending.remove(0, static_cast<qsizetype>(used));
    total += used;
  }
  return total;
}

TEST(RequestParser, ParsesTheHeaderInAnyPiecesAndStopsBeforeTheBody) {
  const QByteArray request =
      "POST /api/x?a=1 HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nX-Mixed-Case: V\r\n\r\nhello";
  // A step of 1 cuts between any two bytes, also inside a CRLF; 1000 is longer than the request,
  // so the body arrives together with the header.
  for (const int step : {1, 7, 1000}) {
    SCOPED_TRACE(step);
    RequestParser parser;
    QByteArray pending;
    feedHeaderInPieces(parser, pending, request, step);
    ASSERT_TRUE(parser.headerDone());
    EXPECT_FALSE(parser.done());
    EXPECT_EQ(parser.head().method, QStringLiteral("POST"));
    EXPECT_EQ(parser.head().target, QByteArray("/api/x?a=1"));
    EXPECT_EQ(parser.head().contentLength, std::optional<std::uint64_t>(5));
    // Sent as X-Mixed-Case and found under the lower-case name, while the value keeps its case.
    EXPECT_EQ(parser.head().field("x-mixed-case"), std::optional<QByteArray>("V"));
    // The header is 73 bytes long. With a step of 7 the eleventh piece ends at byte 77, so
    // `pending` holds "hell" and the request's remainder from 73 + 4 is "o". With a step of 1
    // `pending` is empty, and with 1000 it holds all of "hello" and the remainder is empty.
    const QByteArray rest = pending + request.mid(request.indexOf("\r\n\r\n") + 4 + pending.size());
    EXPECT_EQ(parser.feedBody(rest.constData(), static_cast<std::size_t>(rest.size())), 5u);
    EXPECT_TRUE(parser.done());
    EXPECT_EQ(parser.takeBody(), QByteArray("hello"));
  }
}

TEST(RequestParser, TakesALengthFramedBodyFromTheFrontOfTheBytesAndLeavesTheRest) {
  struct Case {
    const char* name;
    QList<QByteArray> pieces;  // as they arrive, after the header
    QByteArray rest;           // what is left of the last piece
    bool sharedFirst;          // the first piece became the pending body without a copy
  };
  const Case cases[] = {
      {"whole", {"0123456789"}, "", true},
      {"in pieces", {"0123", "456", "789"}, "", true},
      {"then the next request",
       {"01234", "56789GET / HTTP/1.1\r\n\r\n"},
       "GET / HTTP/1.1\r\n\r\n",
       true},
      {"with the next request", {"0123456789GET"}, "GET", false},
  };
  const QByteArray header = "PUT /f HTTP/1.1\r\nContent-Length: 10\r\n\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestParser parser;
    ASSERT_EQ(parser.feedHeader(header.constData(), static_cast<std::size_t>(header.size())),
              static_cast<std::size_t>(header.size()));
    QByteArray body;
    QByteArray piece;
    for (qsizetype i = 0; i < c.pieces.size(); ++i) {
      EXPECT_FALSE(parser.done());
      // This overload of feedBody cuts the bytes it uses from its argument, so it gets a
      // QByteArray of its own and the table stays as it is.
      piece = c.pieces[i];
      // The address is noted before the call, because feedBody may take over the buffer itself;
      // comparing it with the taken body's address tells sharing from copying.
      const char* const first = piece.constData();
      const std::size_t size = static_cast<std::size_t>(piece.size());
      const std::size_t used = parser.feedBody(piece);
      // The parser may use no more than the body still lacks. In "then the next request" the
      // second piece has 23 bytes and 10 - 5 are missing, so 5 are used and 18 stay.
      EXPECT_EQ(used, std::min<std::size_t>(size, 10 - static_cast<std::size_t>(body.size())));
      // Taking the body after each piece empties the parser, yet done() must still turn true after
      // ten bytes in total: progress is counted apart from what is held.
      const QByteArray taken = parser.takeBody();
      if (i == 0) {
        // A first piece that belongs wholly to the body is handed on as it is. In the last case
        // only 10 of its 13 bytes do, so the body gets a buffer of its own.
        EXPECT_EQ(taken.constData() == first, c.sharedFirst);
      }
      body += taken;
    }
    EXPECT_TRUE(parser.done());
    EXPECT_EQ(body, QByteArray("0123456789"));
    EXPECT_EQ(piece, c.rest);
    // Nothing more belongs to this body.
    QByteArray more = "x";
    EXPECT_EQ(parser.feedBody(more), 0u);
    EXPECT_EQ(more, QByteArray("x"));
  }
}

TEST(RequestParser, RemovesChunkedFramingAndKeepsThePipelinedRest) {
  RequestParser parser;
  const QByteArray header =
      "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nExpect: 100-continue\r\n\r\n";
  ASSERT_EQ(parser.feedHeader(header.constData(), static_cast<std::size_t>(header.size())),
            static_cast<std::size_t>(header.size()));
  EXPECT_TRUE(parser.head().chunked);
  EXPECT_TRUE(parser.head().expectContinue);
  // Chunks of 2 and 1 bytes, the second with an extension, then the zero chunk and the empty line
  // that ends the trailer. These 24 framed bytes carry 3 bytes of body.
  const QByteArray body = "2\r\nab\r\n1;ext=1\r\nc\r\n0\r\n\r\nGET / HTTP/1.1\r\n\r\n";
  const std::size_t used = parser.feedBody(body.constData(), static_cast<std::size_t>(body.size()));
  EXPECT_TRUE(parser.done());
  EXPECT_EQ(parser.takeBody(), QByteArray("abc"));
  // The pointer overload cannot shorten its input, so the start of the next request is found from
  // the returned count.
  EXPECT_EQ(body.mid(static_cast<qsizetype>(used)), QByteArray("GET / HTTP/1.1\r\n\r\n"));
}

TEST(RequestParser, RequestWithoutBodyIsDoneWithItsHeader) {
  RequestParser parser;
  const QByteArray request = "GET /info HTTP/1.0\r\n\r\n";
  parser.feedHeader(request.constData(), static_cast<std::size_t>(request.size()));
  // With neither a length nor a transfer coding there is no body to wait for, so done() holds
  // without a call to feedBody.
  EXPECT_TRUE(parser.done());
  // HTTP/1.0 without a Connection field does not keep the connection alive; the version 1.0 is
  // held as 10.
  EXPECT_FALSE(parser.head().keepAlive);
  EXPECT_EQ(parser.head().version, 10u);
}

TEST(RequestParser, FailsOnBadInputAndOversizedHeaders) {
  struct Case {
    QByteArray bytes;
    RequestParser::Failure failure;
  };
  // A length beside plain "chunked" is a bad request, but an unknown coding is reported as such
  // whether the length stands before or after it. Anything other than a single "chunked" counts as
  // unknown, even when a second field adds the other coding.
  const Case cases[] = {
      {"GARBAGE\r\n\r\n", RequestParser::Failure::badRequest},
      {"GET / HTTP/1.1\r\nno colon\r\n\r\n", RequestParser::Failure::badRequest},
      {"GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
       RequestParser::Failure::badRequest},
      {"GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", RequestParser::Failure::badRequest},
      {"POST / HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n",
       RequestParser::Failure::badRequest},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: xchunked\r\nContent-Length: 5\r\n\r\n",
       RequestParser::Failure::unknownTransferCoding},
      {"POST / HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: xchunked\r\n\r\n",
       RequestParser::Failure::unknownTransferCoding},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked, gzip\r\n\r\n",
       RequestParser::Failure::unknownTransferCoding},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
       RequestParser::Failure::unknownTransferCoding},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n",
       RequestParser::Failure::unknownTransferCoding},
      {"GET / HTTP/1.1\r\nx: " + QByteArray(http_limits::kMaxHeaderBytes, 'a') + "\r\n\r\n",
       RequestParser::Failure::headerTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.left(40).toStdString());
    // The short inputs are under 1000 bytes and arrive whole in both rounds; the step can matter
    // just for the header built from kMaxHeaderBytes, whose value alone reaches the limit.
    for (const int step : {1 << 20, 1000}) {
      RequestParser parser;
      QByteArray pending;
      feedHeaderInPieces(parser, pending, c.bytes, step);
      EXPECT_FALSE(parser.headerDone());
      EXPECT_EQ(parser.failure(), c.failure);
    }
  }
}

TEST(RequestTarget, SplitsThePathFromTheDecodedQueryPairs) {
  const struct {
    const char* target;
    const char* path;
    std::vector<std::pair<const char*, const char*>> query;  // UTF-8
  } cases[] = {
      {"/api/upload", "/api/upload", {}},
      {"/api/upload?", "/api/upload", {}},
      {"/u?fileId=a1&token=t%2Fx&sessionId=s",
       "/u",
       {{"fileId", "a1"}, {"token", "t/x"}, {"sessionId", "s"}}},
      // "+" is a blank, "%2B" a plus; empty parts are dropped; a part without "=" has no value.
      {"/u?a=x+y%2Bz&&flag&b=", "/u", {{"a", "x y+z"}, {"flag", ""}, {"b", ""}}},
      {"/u?n%C3%A4me=v%C3%A4l", "/u", {{"n\xc3\xa4me", "v\xc3\xa4l"}}},
      // The path stays as sent, percent signs and all.
      {"/a%20b?x=1=2", "/a%20b", {{"x", "1=2"}}},
      {"http://host:53317/api/x?k=v", "/api/x", {{"k", "v"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // An absolute target loses its scheme, host and port. A pair is split at its first "=", so
    // "x=1=2" gives the value "1=2".
    const RequestTarget parsed = parseRequestTarget(QByteArray(c.target));
    EXPECT_EQ(parsed.path, QString::fromUtf8(c.path));
    // A list and not a map, so the comparison also holds the pairs to the order in which they were
    // sent.
    QList<std::pair<QString, QString>> expected;
    for (const auto& [key, value] : c.query) {
      expected.append({QString::fromUtf8(key), QString::fromUtf8(value)});
    }
    EXPECT_EQ(parsed.query, expected);
  }
}

}  // namespace
}  // namespace bryndle
