#pragma once
// Detection of an earlier running instance (to be written).
