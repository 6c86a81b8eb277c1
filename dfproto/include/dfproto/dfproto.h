// Everything of the DF and receiver wire protocol in one include.
#pragma once

#include "dfproto/aor.h"
#include "dfproto/ascii.h"
#include "dfproto/bcd.h"
#include "dfproto/bearing.h"
#include "dfproto/commands.h"
#include "dfproto/firmware.h"
#include "dfproto/frame.h"
#include "dfproto/framers.h"
#include "dfproto/icom.h"
#include "dfproto/replies.h"
#include "dfproto/settings.h"
