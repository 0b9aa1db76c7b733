#pragma once
void Ini_White();
